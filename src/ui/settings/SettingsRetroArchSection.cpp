/*
 * Lays out the executable row, the cores-folder row and the update row, and connects them to
 * SettingsRetroArchState. Typing is stored through the state at once, while version probes wait
 * for calmer moments. Changes come back by signal: fieldsChanged leads to showFields(),
 * versionChanged to the caption under the update label. The constructor starts no probe, so the
 * version caption stays empty until refresh() or another trigger gets an answer.
 */
#include "ui/settings/SettingsRetroArchSection.h"

#include "core/LocalizationManager.h"
#include "installing/RetroArchInstallTarget.h"
#include "launching/RetroArchVersionProbe.h"
#include "ui/AppContext.h"
#include "ui/ProminentButton.h"
#include "ui/install/InstallLook.h"
#include "ui/install/RetroArchInstallSheet.h"
#include "ui/settings/SettingsRetroArchState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int fieldMinimumWidth = 320;

QLineEdit* pathField(const QString& objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setMinimumWidth(fieldMinimumWidth);
    return field;
}

} // namespace

// The state keeps a reference to the probe and lives as long as this section, so a probe passed in
// must outlive the section.
SettingsRetroArchSection::SettingsRetroArchSection(AppContext& context, QWidget* parent,
                                                   RetroArchVersionProbe* probe)
    : SettingsSectionFrame(parent), m_context(context),
      m_state(new SettingsRetroArchState(context.preferences, context.localization,
                                         probe ? *probe : RetroArchVersionProbe::shared(), this))
{
    setObjectName(QStringLiteral("settingsRetroArch"));

    auto* execRow = new QHBoxLayout;
    m_execLabel = InstallLook::text(InstallLook::Style::body, false, QStringLiteral("retroArchExecLabel"));
    m_execLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_execPath = pathField(QStringLiteral("retroArchExecPath"));
    execRow->addWidget(m_execLabel);
    // The stretch takes the spare width, keeping the label at one edge and the field at the other.
    execRow->addStretch();
    execRow->addWidget(m_execPath);
    rows()->addLayout(execRow);

    auto* coresRow = new QHBoxLayout;
    m_coresLabel = InstallLook::text(InstallLook::Style::body, false, QStringLiteral("retroArchCoresLabel"));
    m_coresLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_coresDir = pathField(QStringLiteral("retroArchCoresDir"));
    coresRow->addWidget(m_coresLabel);
    coresRow->addStretch();
    coresRow->addWidget(m_coresDir);
    rows()->addLayout(coresRow);

    auto* updateRow = new QHBoxLayout;
    auto* updateColumn = new QVBoxLayout;
    updateColumn->setSpacing(2);
    m_updateLabel =
        InstallLook::text(InstallLook::Style::body, false, QStringLiteral("retroArchUpdateLabel"));
    m_updateLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_version = InstallLook::text(InstallLook::Style::caption, true, QStringLiteral("retroArchVersion"));
    m_version->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    updateColumn->addWidget(m_updateLabel);
    updateColumn->addWidget(m_version);
    m_update = new QPushButton;
    m_update->setObjectName(QStringLiteral("retroArchUpdate"));
    // Called before the two default settings below, so those have the last word on how the button
    // reacts to Return.
    makeProminent(m_update);
    // Return in a field of the window must not start an update.
    m_update->setDefault(false);
    m_update->setAutoDefault(false);
    updateRow->addLayout(updateColumn, 1);
    updateRow->addWidget(m_update);
    rows()->addLayout(updateRow);

    // Fires on each keystroke, so the state and the preferences follow the field without a
    // separate save step.
    connect(m_execPath, &QLineEdit::textEdited, m_state, &SettingsRetroArchState::setExecPath);
    // editingFinished comes on Return or when the field loses focus, which spares a probe for each
    // half-typed path.
    connect(m_execPath, &QLineEdit::editingFinished, m_state, &SettingsRetroArchState::probeVersion);
    connect(m_coresDir, &QLineEdit::textEdited, m_state, &SettingsRetroArchState::setCoresDir);
    connect(m_update, &QPushButton::clicked, this, &SettingsRetroArchSection::openUpdater);
    // This also fires for the user's own typing; showFields() then finds equal texts and does not
    // reset the cursor.
    connect(m_state, &SettingsRetroArchState::fieldsChanged, this, &SettingsRetroArchSection::showFields);
    connect(m_state, &SettingsRetroArchState::versionChanged, this,
            [this] { m_version->setText(m_state->versionLine()); });
    connect(&m_context.localization, &LocalizationManager::currentLanguageChanged, this,
            &SettingsRetroArchSection::retitle);

    // Fills the fields from the values the state read in its constructor; retitle() then adds the
    // texts that depend on the language.
    showFields();
    retitle();
}

void SettingsRetroArchSection::refresh()
{
    // This emits fieldsChanged only when a stored value differs from the one held, so the signal
    // alone would not renew the placeholder.
    m_state->refresh();
    // An install since the last look changes the program an empty field stands for.
    showFields();
}

void SettingsRetroArchSection::retitle()
{
    const LocalizationManager& texts = m_context.localization;
    setHeader(texts.localized(QStringLiteral("retroarch")));
    // The footer and the version line are composed by the state in the current language on each
    // call, so asking again is enough to translate them.
    setFooter(m_state->footer());
    m_execLabel->setText(texts.localized(QStringLiteral("retroarch_path_label")));
    m_coresLabel->setText(texts.localized(QStringLiteral("cores_folder")));
    m_coresDir->setPlaceholderText(texts.localized(QStringLiteral("optional_cores_placeholder")));
    m_updateLabel->setText(texts.localized(QStringLiteral("retroarch_update_label")));
    m_version->setText(m_state->versionLine());
    m_update->setText(texts.localized(QStringLiteral("retroarch_update_button")));
}

void SettingsRetroArchSection::showFields()
{
    // Only a change made elsewhere reaches the fields; the user's own typing is already there.
    if (m_execPath->text() != m_state->execPath())
        m_execPath->setText(m_state->execPath());
    // Compared separately from the executable path, so a change to one field leaves the cursor and
    // selection of the other untouched.
    if (m_coresDir->text() != m_state->coresDir())
        m_coresDir->setText(m_state->coresDir());
    // Set on each call, even while the field has text, so the right program shows as soon as the
    // field is emptied.
    m_execPath->setPlaceholderText(SettingsRetroArchState::execPathPlaceholder());
}

void SettingsRetroArchSection::openUpdater()
{
    // The sheet is opened over the top-level window, not over this section, which is only a part
    // of it.
    auto* sheet = RetroArchInstallSheet::openOver(window(), RetroArchInstallTarget::updateRetroArch(),
                                                  m_context.localization);
    // finished is emitted whether the dialog was accepted or rejected, so the version is probed
    // again after a cancelled update too.
    connect(sheet, &QDialog::finished, m_state, &SettingsRetroArchState::probeVersion);
}
