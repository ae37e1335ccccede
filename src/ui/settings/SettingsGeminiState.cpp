/*
 * Runs key reads, saves and removals as asynchronous tasks whose callbacks update the fields here
 * and emit changed(). The busy flag lets one save or removal run at a time, and both end in
 * finish(), which starts a fresh read.
 */
#include "ui/settings/SettingsGeminiState.h"

#include "core/LocalizationManager.h"
#include "core/SetAndEmit.h"
#include "services/GeminiConfig.h"

#include <QCoroTask>

SettingsGeminiState::SettingsGeminiState(LocalizationManager& localization, QObject* parent)
    : QObject(parent), m_localization(localization)
{
    // The status is kept as a key with arguments and localized on request, so a language change
    // needs no more than a repaint.
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &SettingsGeminiState::changed);
}

void SettingsGeminiState::setInput(const QString& text)
{
    if (SetAndEmit::assign(m_input, text, this, &SettingsGeminiState::inputChanged))
        emit changed();
}

bool SettingsGeminiState::canSave() const
{
    return !m_busy && !m_input.trimmed().isEmpty();
}

std::optional<QString> SettingsGeminiState::statusText() const
{
    if (!m_status)
        return std::nullopt;
    return m_localization.localized(m_status->key, m_status->arguments);
}

void SettingsGeminiState::refresh()
{
    // Only the newest read may answer: if reads 1 and 2 overlap, the answer to 1 is dropped even
    // when it comes last.
    const quint64 generation = ++m_readGeneration;
    QCoro::connect(GeminiConfig::hasKey(), this, [this, generation](bool stored) {
        if (generation != m_readGeneration)
            return;
        if (SetAndEmit::assign(m_keyStored, stored))
            emit changed();
    });
}

void SettingsGeminiState::save()
{
    if (!canSave())
        return;
    // Set before the signal, so that listeners already see canSave() as false.
    m_busy = true;
    emit changed();
    // The keyring store trims the typed text itself.
    QCoro::connect(GeminiConfig::saveAPIKey(m_input), this, [this](const GeminiConfig::KeyChange& change) {
        if (change.ok()) {
            // The typed key is cleared only on success; after a failure it stays in the field for
            // another try.
            setInput(QString());
            finish(Status{QStringLiteral("gemini_key_saved"), {}});
        } else if (change.reason == SecretStore::Status::noKeyring) {
            finish(Status{QStringLiteral("keyring_unavailable"), {}});
        } else {
            finish(Status{QStringLiteral("gemini_key_save_failed"), {}});
        }
    });
}

void SettingsGeminiState::remove()
{
    if (m_busy)
        return;
    m_busy = true;
    emit changed();
    QCoro::connect(GeminiConfig::removeKey(), this, [this](const GeminiConfig::KeyChange& change) {
        if (change.ok())
            finish(Status{QStringLiteral("gemini_key_removed"), {}});
        else if (change.reason == SecretStore::Status::noKeyring)
            finish(Status{QStringLiteral("keyring_unavailable"), {}});
        else
            finish(Status{QStringLiteral("gemini_key_remove_failed"), {change.message}});
    });
}

void SettingsGeminiState::finish(std::optional<Status> status)
{
    m_busy = false;
    m_status = std::move(status);
    emit changed();
    // The new read also outdates one begun before the change, whose answer could be stale.
    refresh();
}
