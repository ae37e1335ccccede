#pragma once

#include "installing/BIOSFileStatus.h"
#include "platform/OpenPanel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The state behind the BIOS import sheet: one system's expected files with their presence, the
// pick-and-import action and the last error. Lives on the GUI thread, one per sheet.
class BIOSImportViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString system READ system CONSTANT)
    Q_PROPERTY(QList<BIOSFileStatus> statuses READ statuses NOTIFY statusesChanged)
    Q_PROPERTY(bool allFound READ allFound NOTIFY statusesChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)

  public:
    // Checks the expected files in the system's search folders at once.
    BIOSImportViewModel(const QString& system, const QStringList& expectedFileNames, OpenPanel& panel,
                        QObject* parent = nullptr);

    const QString& system() const { return m_system; }
    const QList<BIOSFileStatus>& statuses() const { return m_statuses; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Whether the system now has what its launch needs: every file for a system that needs all of
    // them, any one file otherwise. False without expected files.
    bool allFound() const;

    // Asks for files, imports them under the missing names and marks the written ones found. A
    // cancelled dialog changes nothing but the cleared error.
    void pickAndImportFiles();

  signals:
    void statusesChanged();
    void errorMessageChanged();

  private:
    void setErrorMessage(const std::optional<QString>& message);

    QString m_system;
    QList<BIOSFileStatus> m_statuses;
    std::optional<QString> m_errorMessage;
    OpenPanel& m_panel;
};
