#pragma once

#include "launching/CoreResolver.h"
#include "ui/detail/GameOnlineRunners.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class GameInfoPanelState;

// Row 5 of the detail panel's edit form while the edited system is an arcade one: the arcade
// cores with a mark telling whether each is installed; picking a missing one opens its install
// sheet. The marks are worked out when the picker appears and after the install sheet closes.
class ArcadeCorePicker : public QObject {
    Q_OBJECT
  public:
    using Folders = std::function<CoreResolver::CoreFolders()>;

    struct Entry {
        QString value;
        QString text; // the label and its mark
        bool installed = false;

        bool operator==(const Entry&) const = default;
    };

    inline static const QString installedMark = QStringLiteral("  \u2713");
    inline static const QString missingMark = QStringLiteral("  \u2B07\uFE0E");

    ArcadeCorePicker(GameInfoPanelState& panel, GameOnlineRunners::InstallCore install,
                     Folders folders = CoreResolver::currentCoreFolders, QObject* parent = nullptr);

    // Whether the form's system text makes row 5 this picker.
    bool isShown() const;
    // The entries with their marks as last worked out; a core of the form that is not in the list
    // comes first, so a save that leaves the picker alone keeps it.
    const QList<Entry>& entries() const { return m_entries; }
    // The entry of the form's core.
    int currentIndex() const;
    // Works the marks out again from the game's stored ROM and system.
    void refresh();
    // The user picked a core: it goes into the form; a missing one opens its install sheet.
    void pick(const QString& value);

  signals:
    void entriesChanged();

  private:
    bool isInstalled(const QString& value) const;

    GameInfoPanelState& m_panel;
    GameOnlineRunners::InstallCore m_install;
    Folders m_folders;
    QList<Entry> m_entries;
};
