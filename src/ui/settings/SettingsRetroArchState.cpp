/*
 * Mirrors two preferences in memory and keeps the last version answer. Setters write the
 * preference first and then emit fieldsChanged if the held text changed; refresh() goes the other
 * way and picks up values stored elsewhere. Version probes are asynchronous and numbered, and the
 * texts are composed on demand from the latest answer.
 */
#include "ui/settings/SettingsRetroArchState.h"

#include "core/LocalizationManager.h"
#include "core/SetAndEmit.h"
#include "launching/CoreResolver.h"
#include "launching/RetroArchVersionProbe.h"
#include "platform/RetroArchPaths.h"
#include "ui/Preferences.h"

#include <QCoroTask>
#include <QPointer>

SettingsRetroArchState::SettingsRetroArchState(Preferences& preferences, LocalizationManager& localization,
                                               RetroArchVersionProbe& probe, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_localization(localization), m_probe(probe)
{
    // A preference that was never set reads as an empty string, the same as a field the user
    // emptied.
    m_execPath = m_preferences.string(CoreResolver::execPathKey).value_or(QString());
    m_coresDir = m_preferences.string(CoreResolver::coresDirKey).value_or(QString());
}

void SettingsRetroArchState::setExecPath(const QString& path)
{
    m_preferences.setValue(CoreResolver::execPathKey, path);
    SetAndEmit::assign(m_execPath, path, this, &SettingsRetroArchState::fieldsChanged);
}

void SettingsRetroArchState::setCoresDir(const QString& folder)
{
    m_preferences.setValue(CoreResolver::coresDirKey, folder);
    SetAndEmit::assign(m_coresDir, folder, this, &SettingsRetroArchState::fieldsChanged);
}

QString SettingsRetroArchState::defaultExecutable(const QStringList& defaults)
{
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    return CoreResolver::resolveRetroArchExecutable(defaults).value_or(defaults.value(0));
}

QString SettingsRetroArchState::execPathPlaceholder()
{
    return defaultExecutable(CoreResolver::defaultRetroArchExecutables());
}

void SettingsRetroArchState::refresh()
{
    // Both fields are assigned before the test: calling assign inside the || would skip the second
    // whenever the first had changed. Listeners thus get one signal with both values current.
    const bool execChanged =
        SetAndEmit::assign(m_execPath, m_preferences.string(CoreResolver::execPathKey).value_or(QString()));
    const bool coresChanged =
        SetAndEmit::assign(m_coresDir, m_preferences.string(CoreResolver::coresDirKey).value_or(QString()));
    if (execChanged || coresChanged)
        emit fieldsChanged();
    probeVersion();
}

void SettingsRetroArchState::probeVersion()
{
    // With probes 4 and 5 under way, only the answer to 5 is taken, whichever arrives first.
    const quint64 generation = ++m_probeGeneration;
    QCoro::connect(m_probe.installedVersion(), this, [this, generation](const std::optional<QString>& found) {
        if (generation != m_probeGeneration)
            return;
        // The first answer counts as a change even when nothing was found: m_version is already
        // nullopt then, and comparing alone would leave the line empty instead of "not detected".
        const bool changed = !m_versionKnown || found != m_version;
        m_versionKnown = true;
        m_version = found;
        if (changed)
            emit versionChanged();
    });
}

QString SettingsRetroArchState::versionLine() const
{
    if (!m_versionKnown)
        return {};
    if (m_version)
        return m_localization.localized(QStringLiteral("retroarch_installed_version_format"), {*m_version});
    return m_localization.localized(QStringLiteral("retroarch_not_detected"));
}

QString SettingsRetroArchState::footer() const
{
    return m_localization.localized(QStringLiteral("retroarch_footer"),
                                    {RetroArchPaths::systemCoresDir(), RetroArchPaths::coresDir()});
}
