/*
 * Offers the arcade cores for the game being edited and marks each as installed or missing.
 * Entries are built from the form's core text and the fixed choices, and the chosen value is
 * written back to the form through the panel state. When a missing core is picked, the installer
 * is started, and its callback rebuilds the entries.
 */
#include "ui/detail/ArcadeCorePicker.h"

#include "launching/ArcadeCores.h"
#include "ui/detail/GameInfoPanelState.h"

#include <QPointer>

using Field = GameEditForm::Field;

ArcadeCorePicker::ArcadeCorePicker(GameInfoPanelState& panel, GameOnlineRunners::InstallCore install,
                                   Folders folders, QObject* parent)
    : QObject(parent), m_panel(panel), m_install(std::move(install)), m_folders(std::move(folders))
{
}

bool ArcadeCorePicker::isShown() const
{
    return ArcadeCores::isArcadeSystem(m_panel.form().text(Field::system));
}

bool ArcadeCorePicker::isInstalled(const QString& value) const
{
    const std::optional<Game> game = m_panel.currentGame();
    if (!game)
        return false;
    return CoreResolver::resolveCorePath(value, game->rom, game->system, m_folders()).has_value();
}

void ArcadeCorePicker::refresh()
{
    QList<Entry> entries;
    const QString current = m_panel.form().text(Field::core);
    const auto add = [&](const QString& value, const QString& label) {
        const bool installed = isInstalled(value);
        entries.append(Entry{value, label + (installed ? installedMark : missingMark), installed});
    };
    // A core outside the fixed choices gets its own entry with its raw value as label; an empty
    // core gets none, so currentIndex() then gives -1.
    if (!current.isEmpty() && !ArcadeCores::isChoice(current))
        add(current, current);
    for (const ArcadeCores::Choice& choice : ArcadeCores::choices)
        add(QLatin1String(choice.value), QString::fromUtf8(choice.label));
    if (entries != m_entries) {
        m_entries = entries;
        emit entriesChanged();
    }
}

int ArcadeCorePicker::currentIndex() const
{
    const QString current = m_panel.form().text(Field::core);
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].value == current)
            return int(i);
    return -1;
}

void ArcadeCorePicker::pick(const QString& value)
{
    // Picking the core already in the form ends here, so it does not start the installer again.
    if (value == m_panel.form().text(Field::core))
        return;
    m_panel.setFormText(Field::core, value);
    // Only values of the list reach the installer's name.
    if (!ArcadeCores::isChoice(value) || isInstalled(value) || !m_install)
        return;
    // The picker may be destroyed before the installer calls back, so the callback holds a guarded
    // pointer.
    QPointer<ArcadeCorePicker> self(this);
    m_install(CoreResolver::coreFileNameForInstall(value), [self] {
        if (self)
            self->refresh();
    });
}
