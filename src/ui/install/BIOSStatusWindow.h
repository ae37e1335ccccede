#pragma once

#include "installing/BIOSStatusViewModel.h"

#include <QDialog>

#include <memory>

class LocalizationManager;
class OpenPanel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The BIOS files of the systems that use them, one section per system with its files present or
// missing and, while one is missing, a button that imports files for it; a refresh button reads
// every folder again, and the importer's last error shows under the list.
class BIOSStatusWindow : public QDialog {
    Q_OBJECT
  public:
    static constexpr int minimumWidth = 520;
    static constexpr int minimumHeight = 560;

    // `panel` asks for the files; the desktop's file dialog over this window when null.
    explicit BIOSStatusWindow(LocalizationManager& localization, OpenPanel* panel = nullptr,
                              QWidget* parent = nullptr);
    ~BIOSStatusWindow() override;

    BIOSStatusViewModel& model() { return *m_model; }

  private:
    void showEntries();
    void showError();
    void showTexts();

    LocalizationManager& m_localization;
    std::unique_ptr<OpenPanel> m_ownPanel;
    BIOSStatusViewModel* m_model;
    QLabel* m_title;
    QPushButton* m_close;
    QPushButton* m_refresh;
    QLabel* m_note;
    QVBoxLayout* m_sections;
    QLabel* m_error;
};
