/*
 * Builds the editing form for one game and keeps it in step with its `GameItemRowState`, which
 * holds the typed texts and does the saving. Typing goes from the fields to the state, and changes
 * in the state come back as signals that refill the fields, report the end of editing or open an
 * alert. The answer to an alert goes back to the state. Delete is passed on as a signal, with
 * nothing removed here. The card's colours are static functions, so that the list's delegate can
 * paint the same look without a widget.
 */
#include "ui/manage/GameItemRow.h"

#include "ui/AlertFit.h"
#include "ui/ShownText.h"
#include "ui/TextContrast.h"

#include "core/LocalizationManager.h"
#include "ui/BuiltInText.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* pushButton = new QPushButton(text, parent);
    pushButton->setObjectName(name);
    // Return in a field saves nothing.
    pushButton->setAutoDefault(false);
    return pushButton;
}

// A caption's size: the label's own font at 85 %.
QFont captionFont(const QLabel* label)
{
    // Scales from the label's current font, so a 10 pt label gets an 8.5 pt caption. Call it
    // before a style sheet changes that font.
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    return small;
}

} // namespace

// The state is a child of the row and goes with it. The localization is kept by reference and must
// outlive the row. The two fields are created in the initializer list because `makeRomBlock` and
// the lines below already use them.
GameItemRow::GameItemRow(Game game, GameItemRowState::Environment environment,
                         const LocalizationManager& localization, QWidget* parent)
    : QWidget(parent), m_localization(localization),
      m_state(new GameItemRowState(std::move(game), std::move(environment), localization, this)),
      m_title(new QLineEdit(this)), m_romFileName(new QLineEdit(this))
{
    setObjectName(QStringLiteral("gameItemRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);

    m_title->setObjectName(QStringLiteral("gameRowTitle"));
    m_title->setPlaceholderText(localization.localized(QStringLiteral("title")));
    // The same 1.15 factor as the delegate's headline, but without its bold weight.
    QFont headline = m_title->font();
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_title->setFont(headline);
    layout->addWidget(m_title);
    layout->addLayout(makeRomBlock());
    layout->addLayout(makeInfoRow());
    layout->addLayout(makeButtons());

    // `startEditing` fills the edited texts, so it has to run before they are read. The signals it
    // sends find no slots of this row yet, which is why the texts are copied by hand here and
    // `connectState` comes last.
    m_state->startEditing();
    m_title->setText(m_state->editedTitle());
    m_romFileName->setText(m_state->editedRomFileName());
    connectState();
}

// The file name field under its caption, in a fixed-width font.
QLayout* GameItemRow::makeRomBlock()
{
    auto* romBlock = new QVBoxLayout;
    romBlock->setSpacing(4);
    const QString romLabel =
        BuiltInText::text(m_localization, QStringLiteral("rom_filename"), QStringLiteral("ROM filename"));
    auto* caption = new QLabel(romLabel, this);
    // Plain text keeps the label from guessing the format and rendering markup in a translation.
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(captionFont(caption));
    caption->setForegroundRole(QPalette::PlaceholderText);
    romBlock->addWidget(caption);
    m_romFileName->setObjectName(QStringLiteral("gameRowRomFileName"));
    m_romFileName->setPlaceholderText(romLabel);
    m_romFileName->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    romBlock->addWidget(m_romFileName);
    return romBlock;
}

// The system badge and the core.
QLayout* GameItemRow::makeInfoRow()
{
    const Game& shown = m_state->game();
    auto* info = new QHBoxLayout;
    info->setSpacing(12);
    // Colour and text of the badge both depend on `showsCDBadge`, so they can't disagree.
    const bool cd = GameItemRowState::showsCDBadge(shown);
    auto* badge = new QLabel(ShownText::of(GameItemRowState::badgeText(shown)), this);
    badge->setTextFormat(Qt::PlainText);
    // Taken before the style sheet makes the badge bold, so the core label below can reuse it in
    // normal weight.
    const QFont small = captionFont(badge);
    badge->setObjectName(QStringLiteral("gameRowBadge"));
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; padding: 4px 8px; "
                                        "border-radius: 6px; background: %2; }")
                             .arg(TextContrast::textOn(badgeColor(cd)).name(), badgeColor(cd).name()));
    badge->setFont(small);
    info->addWidget(badge);
    auto* core = new QLabel(
        m_localization.localized(QStringLiteral("core_label")) + QStringLiteral(": ") + shown.core, this);
    core->setTextFormat(Qt::PlainText);
    core->setFont(small);
    core->setForegroundRole(QPalette::PlaceholderText);
    info->addWidget(core);
    info->addStretch();
    return info;
}

// Save and Cancel on the left, Delete in red on the right.
QLayout* GameItemRow::makeButtons()
{
    auto* buttons = new QHBoxLayout;
    QPushButton* save =
        button(m_localization.localized(QStringLiteral("save")), QStringLiteral("gameRowSave"), this);
    QPushButton* cancel =
        button(m_localization.localized(QStringLiteral("cancel")), QStringLiteral("gameRowCancel"), this);
    QPushButton* remove =
        button(m_localization.localized(QStringLiteral("delete")), QStringLiteral("gameRowDelete"), this);
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, deleteColor());
    remove->setPalette(red);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(remove);
    // The result of `saveChanges` is dropped here. Success arrives as `editingChanged`, failure as
    // a change of the error message or of the unscanned warning.
    connect(save, &QPushButton::clicked, m_state, &GameItemRowState::saveChanges);
    connect(cancel, &QPushButton::clicked, m_state, &GameItemRowState::cancelEditing);
    // The id is read from the state at the time of the click.
    connect(remove, &QPushButton::clicked, this, [this] { emit deleteRequested(m_state->game().id); });
    return buttons;
}

// The fields and the state follow each other; the state's end of editing and its alerts.
void GameItemRow::connectState()
{
    // `textEdited` fires for the user's typing but not for `setText`, so refilling a field from
    // the state does not loop back into the state.
    connect(m_title, &QLineEdit::textEdited, m_state, &GameItemRowState::setEditedTitle);
    connect(m_romFileName, &QLineEdit::textEdited, m_state, &GameItemRowState::setEditedRomFileName);
    connect(m_state, &GameItemRowState::editedTitleChanged, this, [this] {
        // After typing, the state already holds the field's text. Setting it again would throw the
        // cursor to the end in the middle of a word.
        if (m_title->text() != m_state->editedTitle())
            m_title->setText(m_state->editedTitle());
    });
    connect(m_state, &GameItemRowState::editedRomFileNameChanged, this, [this] {
        if (m_romFileName->text() != m_state->editedRomFileName())
            m_romFileName->setText(m_state->editedRomFileName());
    });
    connect(m_state, &GameItemRowState::editingChanged, this, [this] {
        // `editingChanged` also announces the start of editing, which must not be passed on as an
        // end.
        if (!m_state->isEditing())
            emit editingEnded(m_state->game().id);
    });
    connect(m_state, &GameItemRowState::renameErrorMessageChanged, this, &GameItemRow::showError);
    connect(m_state, &GameItemRowState::unscannedWarningChanged, this, &GameItemRow::showUnscannedWarning);
}

// Null until an alert has been shown, and again once the box is destroyed, because the `QPointer`
// clears itself.
QMessageBox* GameItemRow::errorAlert() const
{
    return m_alert;
}

QMessageBox* GameItemRow::unscannedWarning() const
{
    return m_question;
}

// Runs on each change of the message, including the one that clears it, hence the first test.
// While a box is still there no second one is stacked on it.
void GameItemRow::showError()
{
    if (!m_state->renameErrorMessage() || m_alert)
        return;
    const LocalizationManager& localization = m_localization;
    // Over the sheet, so that the row may go while it shows.
    auto* box = new QMessageBox(
        QMessageBox::Warning,
        BuiltInText::text(localization, QStringLiteral("rename_failed"), QStringLiteral("Rename Failed")),
        *m_state->renameErrorMessage(), QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("gameRowRenameError"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* ok = box->addButton(localization.localized(QStringLiteral("ok")), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("gameRowRenameErrorOk"));
    box->setEscapeButton(ok);
    // The box belongs to the window and can outlive the row and its state. The guarded pointer
    // turns a late answer into a no-op.
    QPointer<GameItemRowState> state = m_state;
    connect(box, &QMessageBox::finished, box, [state] {
        if (state)
            state->dismissError();
    });
    AlertFit::fit(*box);
    m_alert = box;
    // `open` returns at once, so the answer comes through `finished` and not as a return value.
    box->open();
}

// Works like `showError`, but the answer decides what follows. It has its own pointer, so a rename
// that is confirmed and then fails can show its error while this box still waits to be deleted.
void GameItemRow::showUnscannedWarning()
{
    if (!m_state->unscannedWarning() || m_question)
        return;
    const LocalizationManager& localization = m_localization;
    // Over the sheet, so that the row may go while it shows.
    auto* box = new QMessageBox(QMessageBox::Warning,
                                localization.localized(QStringLiteral("rename_unscanned_title")),
                                *m_state->unscannedWarning(), QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("gameRowUnscannedWarning"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* rename =
        box->addButton(localization.localized(QStringLiteral("rename_anyway")), QMessageBox::DestructiveRole);
    rename->setObjectName(QStringLiteral("gameRowRenameAnyway"));
    QPushButton* cancel =
        box->addButton(localization.localized(QStringLiteral("cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("gameRowRenameCancel"));
    // Return and Escape both lead to Cancel, so the rename needs a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    AlertFit::fit(*box);
    QPointer<GameItemRowState> state = m_state;
    connect(box, &QMessageBox::finished, box, [state, box, rename] {
        if (!state)
            return;
        // The clicked button is compared because the result code of a box with custom buttons
        // doesn't tell them apart reliably. Closing the box in some other way counts as a refusal.
        if (box->clickedButton() == rename)
            state->confirmUnscannedRename();
        else
            state->dismissUnscannedWarning();
    });
    m_question = box;
    box->open();
}

// Paints the card behind the fields, since child widgets are drawn after their parent. Without a
// pen the card has no outline.
void GameItemRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardColor(palette()));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

// Orange for a CD badge, green for the others. Callers pass the result of the badge test, and
// derive a readable text colour from what this returns.
QColor GameItemRow::badgeColor(bool cdGame)
{
    return cdGame ? QColor(255, 149, 0) : QColor(52, 199, 89);
}

QColor GameItemRow::deleteColor()
{
    return QColor(255, 59, 48);
}

// Taken from the palette that is passed in, so the delegate can hand over its option's palette and
// get the same card as the widget.
QColor GameItemRow::cardColor(const QPalette& palette)
{
    return palette.color(QPalette::Button);
}
