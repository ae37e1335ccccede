/*
 * Builds the key field, its two buttons and two caption lines, then wires them to
 * SettingsGeminiState. Edits and clicks go straight to the state, and its signals come back to
 * showState(), which redraws the buttons and captions from the state alone. Construction shows
 * texts but does not ask whether a key is stored; refresh() has to be called for that.
 */
#include "ui/settings/SettingsGeminiSection.h"

#include "core/LocalizationManager.h"
#include "ui/AppContext.h"
#include "ui/Icons.h"
#include "ui/install/InstallLook.h"
#include "ui/settings/SettingsGeminiState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int keyIconSize = 14;

} // namespace

SettingsGeminiSection::SettingsGeminiSection(AppContext& context, QWidget* parent)
    : SettingsSectionFrame(parent), m_context(context),
      m_state(new SettingsGeminiState(context.localization, this))
{
    setObjectName(QStringLiteral("settingsGemini"));

    m_key = new QLineEdit;
    m_key->setObjectName(QStringLiteral("geminiKeyField"));
    m_key->setEchoMode(QLineEdit::Password);
    rows()->addWidget(m_key);

    auto* buttons = new QHBoxLayout;
    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("geminiSave"));
    // In a dialog, Return in a text field presses an auto-default button, so this keeps Return
    // from triggering a save; the same goes for the remove button below.
    m_save->setAutoDefault(false);
    m_remove = new QPushButton;
    m_remove->setObjectName(QStringLiteral("geminiRemove"));
    m_remove->setAutoDefault(false);
    QPalette destructive = m_remove->palette();
    destructive.setColor(QPalette::ButtonText, InstallLook::red());
    m_remove->setPalette(destructive);
    buttons->addWidget(m_save);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    rows()->addLayout(buttons);

    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(4);
    m_keyIcon = new QLabel;
    m_keyIcon->setFixedSize(keyIconSize, keyIconSize);
    m_keyState = InstallLook::text(InstallLook::Style::caption, true, QStringLiteral("geminiKeyState"));
    m_keyState->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    keyRow->addWidget(m_keyIcon);
    keyRow->addWidget(m_keyState, 1);
    rows()->addLayout(keyRow);

    m_status = InstallLook::text(InstallLook::Style::caption, true, QStringLiteral("geminiStatus"));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows()->addWidget(m_status);

    // textEdited reports only the user's typing, not setText(), so the write-back below does not
    // loop into setInput().
    connect(m_key, &QLineEdit::textEdited, m_state, &SettingsGeminiState::setInput);
    // While the user types the texts already match and the field is left alone, which keeps the
    // cursor in place. The write happens when the state changes the input itself, as when a
    // successful save clears it.
    connect(m_state, &SettingsGeminiState::inputChanged, this, [this] {
        if (m_key->text() != m_state->input())
            m_key->setText(m_state->input());
    });
    connect(m_save, &QPushButton::clicked, m_state, &SettingsGeminiState::save);
    connect(m_remove, &QPushButton::clicked, m_state, &SettingsGeminiState::remove);
    connect(m_state, &SettingsGeminiState::changed, this, &SettingsGeminiSection::showState);
    connect(&m_context.localization, &LocalizationManager::currentLanguageChanged, this,
            &SettingsGeminiSection::retitle);

    // Also does the first showState(), so the widgets are consistent before any signal arrives.
    retitle();
}

void SettingsGeminiSection::refresh()
{
    m_state->refresh();
}

void SettingsGeminiSection::retitle()
{
    const LocalizationManager& texts = m_context.localization;
    setHeader(SettingsGeminiState::header);
    setFooter(texts.localized(QStringLiteral("gemini_footer_description")));
    m_key->setPlaceholderText(texts.localized(QStringLiteral("gemini_api_key_placeholder")));
    m_save->setText(texts.localized(QStringLiteral("gemini_save_key")));
    m_remove->setText(texts.localized(QStringLiteral("gemini_remove_key")));
    // The key state and status line are localized as well, so they have to be redrawn after a
    // language change.
    showState();
}

void SettingsGeminiSection::showState()
{
    const bool stored = m_state->keyStored();
    // canSave() already covers a running change; the remove button has no such check and tests
    // busy() itself.
    m_save->setEnabled(m_state->canSave());
    m_remove->setVisible(stored);
    m_remove->setEnabled(!m_state->busy());
    // The pixmap is asked for at the label's device pixel ratio to stay sharp: at a ratio of 2,
    // the 14-pixel icon may take up to 28 device pixels a side.
    m_keyIcon->setPixmap(
        Icons::symbol(stored ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"),
                      stored ? InstallLook::green() : InstallLook::red())
            .pixmap(QSize(keyIconSize, keyIconSize), m_keyIcon->devicePixelRatioF()));
    m_keyState->setText(m_context.localization.localized(
        stored ? QStringLiteral("gemini_key_configured") : QStringLiteral("gemini_key_not_configured")));
    // With no status the label is hidden, so it takes no room in the section.
    const std::optional<QString> status = m_state->statusText();
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
}
