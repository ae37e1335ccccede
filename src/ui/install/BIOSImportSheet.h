#pragma once

#include "installing/BIOSImportViewModel.h"

#include <QDialog>

#include <memory>

class LocalizationManager;
class OpenPanel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The sheet that imports the BIOS files a system's launch missed: the expected files, present or
// missing, the pick button, the importer's last error and, once the system has what it needs,
// the success text with OK.
class BIOSImportSheet : public QDialog {
    Q_OBJECT
  public:
    // The main window's row; the request is the item.
    inline static const QString sheetId = QStringLiteral("biosImport");
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 380;

    // `panel` asks for the files; the desktop's file dialog over this sheet when null.
    BIOSImportSheet(const QString& system, const QStringList& expectedFileNames,
                    LocalizationManager& localization, OpenPanel* panel = nullptr, QWidget* parent = nullptr);
    ~BIOSImportSheet() override;

    BIOSImportViewModel& model() { return *m_model; }

  private:
    void showFiles();
    void showError();
    void showTexts();

    LocalizationManager& m_localization;
    std::unique_ptr<OpenPanel> m_ownPanel;
    BIOSImportViewModel* m_model;
    QLabel* m_title;
    QPushButton* m_close;
    QLabel* m_headline;
    QLabel* m_explanation;
    QLabel* m_note;
    QVBoxLayout* m_files;
    QLabel* m_error;
    QLabel* m_allFound;
    QPushButton* m_ok;
    QPushButton* m_pick;
};
