#pragma once

#include "installing/BIOSFileStatus.h"
#include "platform/OpenPanel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The state behind the BIOS status window: the BIOS files of the systems that use them, each
// present or missing, and the import of one system's missing files. Lives on the GUI thread, one
// per window.
class BIOSStatusViewModel : public QObject {
    Q_OBJECT
  public:
    // One system of the window and its expected files.
    struct SystemEntry {
        QUuid id;
        QString displayName;
        QString systemKey; // the name the BIOS rules know the system by
        QList<BIOSFileStatus> files;
    };

    // One system as the window lists it: the names it expects and where they are looked for,
    // the first folder of `customLocations` receiving imports when it is set.
    struct Definition {
        QString displayName;
        QString systemKey;
        std::optional<QString> romPathHint;
        std::optional<QStringList> customFileNames;
        std::optional<QStringList> customLocations;
    };

    // The systems in window order; the folders are those of the moment
    // (the shared folder may move while the program runs).
    static QList<Definition> definitions();

    // Reads every system's files at once.
    explicit BIOSStatusViewModel(OpenPanel& panel, QObject* parent = nullptr);

    const QList<SystemEntry>& entries() const { return m_entries; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Reads every system's files again; the error stays.
    void refresh();
    // Asks for files for the system's missing names, imports them and marks the written ones
    // found. Clears the error first; an unknown system or one with nothing missing does nothing else.
    void pickAndImport(const QString& systemKey);

    // The folder that receives the system's imports.
    static QString importDestination(const QString& systemKey);

  signals:
    void entriesChanged();
    void errorMessageChanged();

  private:
    void setErrorMessage(const std::optional<QString>& message);

    OpenPanel& m_panel;
    QList<SystemEntry> m_entries;
    std::optional<QString> m_errorMessage;
};
