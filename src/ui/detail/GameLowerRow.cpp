/*
 * Builds the row under a game's details, with statistics on the left and, on the right, badges
 * above a box for the reset button and the note. The constructor makes the fixed widgets once,
 * without their texts; after that the state's signals drive refresh(), showNoteEditing() and
 * retranslate(), and the last two end in refresh() themselves. Input goes the other way: the note
 * buttons call the state, and the reset button opens a confirmation through the presenter. Badge
 * widgets are the exception to the fixed set, made anew when the list differs from m_shownBadges.
 */
#include "ui/detail/GameLowerRow.h"

#include "ui/AppContext.h"
#include "ui/AssetImage.h"
#include "ui/Icons.h"
#include "ui/RetiredWidgets.h"
#include "ui/ShownText.h"
#include "ui/WindowPresenter.h"
#include "ui/WrappingLabel.h"
#include "ui/WrappingPushButton.h"
#include "ui/detail/NoteEditor.h"
#include "ui/detail/PanelCard.h"
#include "ui/stats/ResetStatsConfirmation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int badgeHeight = 44;
constexpr int sealSize = 28;
// These two colours are fixed and do not follow the palette, unlike the grey note symbols that
// retranslate() colours.
const QColor resetRed(255, 59, 48);
const QColor completedGreen(52, 199, 89);

// One index ties an entry together across both arrays, the label and value widgets and the values
// in refresh(): index 2 is "open_count", "stat_openCount" and card.openCount. Adding or moving an
// entry means changing all of them alike.
const std::array<const char*, 5> entryKeys{"last_opened", "days_since_last_open", "open_count",
                                           "total_play_time", "avg_session_duration"};
const std::array<const char*, 5> entryNames{"stat_lastOpened", "stat_daysSinceLastOpen", "stat_openCount",
                                            "stat_totalPlayTime", "stat_averageSession"};

// The label has no parent yet; the layout it is added to gives it one. Plain text keeps angle
// brackets in a translation from being read as markup.
QLabel* makeHeadline(const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont headline = label->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    label->setFont(headline);
    return label;
}

QFont scaled(QFont font, qreal factor)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// The button gets neither icon nor tooltip here: those depend on the palette and the language, so
// retranslate() sets them.
QToolButton* makeNoteButton(const QString& name)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

GameLowerRow::GameLowerRow(AppContext& context, WindowPresenter& presenter, GameInfoPanelState& panel,
                           GameLowerRowState::Clock now, QWidget* parent)
    : QWidget(parent),
      m_state(new GameLowerRowState(context.library, context.localization, panel, std::move(now), this)),
      m_presenter(presenter)
{
    setObjectName(QStringLiteral("gameLowerRow"));
    // Each panel registers the same confirmation; it needs nothing of the panel.
    m_presenter.registerSheet(ResetStatsConfirmation::sheetId,
                              [&library = context.library,
                               &localization = context.localization](QWidget* window, const QVariant& item) {
                                  // The item is the game id that the reset button packed into a
                                  // QVariant when it was clicked, so the sheet works on that game
                                  // even if the panel moves on to another.
                                  return new ResetStatsConfirmation(library, localization,
                                                                    item.value<QUuid>(), window);
                              },
                              {});

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Both halves have a stretch of 1 and so share the width equally. The top alignment lets the
    // card keep its own height instead of growing with the right column.
    row->addWidget(makeStatsCard(), 1, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    right->addWidget(makeBadgeBox());
    right->addWidget(makeActionsBox());
    // The stretch takes the spare height, so the two boxes stay together at the top.
    right->addStretch(1);
    row->addLayout(right, 1);

    connect(m_state, &GameLowerRowState::changed, this, &GameLowerRow::refresh);
    connect(m_state, &GameLowerRowState::noteEditingChanged, this, &GameLowerRow::showNoteEditing);
    connect(m_state, &GameLowerRowState::textsChanged, this, &GameLowerRow::retranslate);
    // These calls come last because they write to widgets that the make functions above create.
    // The first one sets texts and icons, the second one chooses between the note's text and its
    // editor.
    retranslate();
    showNoteEditing();
}

// The test on m_noteEdit holds back a palette change that arrives before the note buttons are
// built.
void GameLowerRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The grey symbols take the palette's secondary colour.
    if (event->type() == QEvent::PaletteChange && m_noteEdit)
        retranslate();
}

PanelCard* GameLowerRow::makeStatsCard()
{
    auto* card = new PanelCard;
    card->setObjectName(QStringLiteral("statsCard"));
    QVBoxLayout* column = card->column();
    m_statsTitle = makeHeadline(QStringLiteral("statsCardTitle"));
    column->addWidget(m_statsTitle);
    for (std::size_t i = 0; i < entryKeys.size(); ++i) {
        // Each entry has a layout of its own, so its label sits 4 pixels above its value while the
        // card's column sets the distance between entries.
        auto* entry = new QVBoxLayout;
        entry->setSpacing(4);
        m_entryLabels[i] = new QLabel;
        m_entryLabels[i]->setTextFormat(Qt::PlainText);
        // A palette role, not a fixed colour, so the label follows a theme change without any code
        // here.
        m_entryLabels[i]->setForegroundRole(QPalette::PlaceholderText);
        m_entryLabels[i]->setWordWrap(true);
        entry->addWidget(m_entryLabels[i]);
        m_entryValues[i] = new QLabel;
        m_entryValues[i]->setObjectName(QLatin1String(entryNames[i]));
        m_entryValues[i]->setTextFormat(Qt::PlainText);
        m_entryValues[i]->setWordWrap(true);
        entry->addWidget(m_entryValues[i]);
        column->addLayout(entry);
    }
    return card;
}

PanelCard* GameLowerRow::makeBadgeBox()
{
    auto* box = new PanelCard;
    box->setObjectName(QStringLiteral("badgeBox"));
    m_badgeTitle = makeHeadline(QStringLiteral("badgeBoxTitle"));
    box->column()->addWidget(m_badgeTitle);
    m_badgeRow = new QHBoxLayout;
    m_badgeRow->setObjectName(QStringLiteral("badgeRow"));
    m_badgeRow->setSpacing(12);
    // The stretch goes in first but ends up last, because refresh() inserts the badges in front of
    // it. That keeps them at the left edge.
    m_badgeRow->addStretch(1);
    box->column()->addLayout(m_badgeRow);
    return box;
}

PanelCard* GameLowerRow::makeActionsBox()
{
    auto* box = new PanelCard;
    box->setObjectName(QStringLiteral("actionsBox"));
    box->setMinimumHeight(60);
    QVBoxLayout* column = box->column();
    m_actionsTitle = makeHeadline(QStringLiteral("actionsBoxTitle"));
    column->addWidget(m_actionsTitle);

    // A long translation wraps rather than widening the panel.
    m_reset = new WrappingPushButton;
    m_reset->setObjectName(QStringLiteral("resetStatsButton"));
    // palette() gives a read-only reference, so the change is made on a copy and set back. The
    // icon is drawn in the same red separately, since the symbol takes its colour as an argument.
    QPalette red = m_reset->palette();
    red.setColor(QPalette::ButtonText, resetRed);
    m_reset->setPalette(red);
    m_reset->setIcon(Icons::symbol(QStringLiteral("arrow.counterclockwise"), resetRed));
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // A click resets nothing by itself; it only opens the confirmation. The id is read at the
        // click, so it belongs to the game shown at that moment.
        m_presenter.present(ResetStatsConfirmation::sheetId, QVariant::fromValue(m_state->gameId()));
    });
    column->addWidget(m_reset, 0, Qt::AlignLeft);
    // This hint takes the button's place when there is nothing to reset; refresh() shows one of
    // the two and hides the other.
    m_nothingToReset = new QLabel;
    m_nothingToReset->setObjectName(QStringLiteral("resetStatsNothing"));
    m_nothingToReset->setTextFormat(Qt::PlainText);
    m_nothingToReset->setWordWrap(true);
    m_nothingToReset->setForegroundRole(QPalette::PlaceholderText);
    m_nothingToReset->setFont(scaled(m_nothingToReset->font(), 0.85));
    column->addWidget(m_nothingToReset);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_noteTitle = new QLabel;
    m_noteTitle->setTextFormat(Qt::PlainText);
    QFont bold = m_noteTitle->font();
    bold.setBold(true);
    m_noteTitle->setFont(bold);
    header->addWidget(m_noteTitle);
    header->addStretch(1);
    m_noteEdit = makeNoteButton(QStringLiteral("noteEdit"));
    m_noteSave = makeNoteButton(QStringLiteral("noteSave"));
    m_noteCancel = makeNoteButton(QStringLiteral("noteCancel"));
    header->addWidget(m_noteEdit);
    header->addWidget(m_noteSave);
    header->addWidget(m_noteCancel);
    column->addLayout(header);
    connect(m_noteEdit, &QToolButton::clicked, m_state, &GameLowerRowState::startEditingNote);
    // The editor holds the typed text until the save: copying it at every key would cost the
    // whole note per key.
    connect(m_noteSave, &QToolButton::clicked, m_state, [this] {
        // The text has to reach the state first: saveNote() takes no argument and works from what
        // the state holds.
        m_state->setEditedNote(m_noteEditor->note());
        m_state->saveNote();
    });
    // Cancelling needs no text from the editor: what was typed never reached the state, and
    // showNoteEditing() empties the editor when the edit ends.
    connect(m_noteCancel, &QToolButton::clicked, m_state, &GameLowerRowState::cancelNote);

    // The editor and the label share this font, so the note keeps its size when the mode changes.
    const QFont caption = scaled(font(), 0.85);
    m_noteEditor = new NoteEditor;
    m_noteEditor->setObjectName(QStringLiteral("noteEditor"));
    // Tab moves the focus on instead of typing a tab character; otherwise the keyboard could not
    // leave the editor in the order of tabStops().
    m_noteEditor->setTabChangesFocus(true);
    m_noteEditor->setFont(caption);
    m_noteEditor->setMinimumHeight(60);
    // The editor grows no taller than this, so a longer note scrolls inside it and leaves the
    // panel's height alone.
    m_noteEditor->setMaximumHeight(90);
    // The grey is translucent, with an alpha of 20 out of 255 or about 8%, so it tints a light or
    // a dark background alike.
    m_noteEditor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: rgba(128, 128, 128, 20); padding: 6px;"
                       " border: 1px solid rgba(128, 128, 128, 77); border-radius: 6px; }"));
    column->addWidget(m_noteEditor);
    // A note is the user's text, never markup; a long word in it wraps rather than widening the panel.
    m_noteText = new WrappingLabel;
    m_noteText->setObjectName(QStringLiteral("noteText"));
    m_noteText->setFont(caption);
    column->addWidget(m_noteText);
    column->addStretch(1);
    return box;
}

// The list includes widgets that are hidden in the current mode. Qt passes over those when the
// user tabs, so one order serves both viewing and editing.
QList<QWidget*> GameLowerRow::tabStops() const
{
    // Edit after save and cancel, in their place: the keyboard goes to it when they hide.
    return {m_reset, m_noteSave, m_noteCancel, m_noteEdit, m_noteEditor};
}

QWidget* GameLowerRow::makeBadge(const GameBadges::Badge& badge) const
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("badge_") + badge.asset);
    label->setTextFormat(Qt::PlainText);
    // An available picture wins over the badge's kind. It keeps its proportions: one of 120 by 88
    // pixels becomes 60 by 44.
    if (const std::optional<QImage> picture = AssetImage::imageIfAvailable(badge.asset)) {
        label->setPixmap(QPixmap::fromImage(picture->scaledToHeight(badgeHeight, Qt::SmoothTransformation)));
        return label;
    }
    // Without a picture the kind decides. The completed seal returns at once and gets no frame,
    // while the kinds shown as text leave the switch and receive the grey box below.
    switch (badge.kind) {
    case GameBadges::Kind::completed:
        label->setPixmap(Icons::symbol(QStringLiteral("checkmark.seal.fill"), completedGreen)
                             .pixmap(QSize(sealSize, sealSize)));
        return label;
    case GameBadges::Kind::pressScore: {
        label->setText(badge.text);
        QFont headline = label->font();
        headline.setBold(true);
        headline.setPointSizeF(headline.pointSizeF() * 1.15);
        label->setFont(headline);
        break;
    }
    case GameBadges::Kind::severalPlayers:
    case GameBadges::Kind::onePlayer:
        // The wording comes from the translations and not from the badge, so a language change has
        // to rebuild these labels.
        label->setText(m_state->text(badge.kind == GameBadges::Kind::severalPlayers
                                         ? QStringLiteral("one_two_players")
                                         : QStringLiteral("one_player")));
        label->setFont(scaled(label->font(), 0.9));
        break;
    }
    label->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(128, 128, 128, 38); padding: 6px; border-radius: 6px; }"));
    return label;
}

void GameLowerRow::refresh()
{
    const GameLowerRowState::Card card = m_state->card();
    // The order has to match entryKeys, since the loop below pairs values and widgets by index
    // alone.
    const std::array<QString, cardEntryCount> values{card.lastOpened, card.daysSinceLastOpen, card.openCount,
                                                     card.totalPlayTime, card.averageSession};
    for (std::size_t i = 0; i < values.size(); ++i)
        m_entryValues[i]->setText(values[i]);
    m_reset->setVisible(card.canReset);
    m_nothingToReset->setVisible(!card.canReset);

    const QList<GameBadges::Badge> badges = m_state->badges();
    // Most of the row is just given new text, but badges are widgets to be made, so an unchanged
    // list leaves them alone.
    if (badges != m_shownBadges) {
        RetiredWidgets::retireItems(*m_badgeRow, 1);
        // Inserting at i keeps the list's order from left to right, the first badge at 0 and the
        // second at 1, each pushing the stretch further to the end.
        for (qsizetype i = 0; i < badges.size(); ++i)
            m_badgeRow->insertWidget(int(i), makeBadge(badges[i]), 0, Qt::AlignVCenter);
        m_shownBadges = badges;
    }

    const std::optional<QString> note = m_state->shownNote();
    // A missing note and an empty one are treated alike: both show the placeholder.
    const bool hasNote = note && !note->isEmpty();
    m_noteText->setText(hasNote ? ShownText::of(*note) : m_state->text(QStringLiteral("note_placeholder")));
    // The same label shows notes and placeholder, so the colour role is set every time; otherwise
    // a note could keep the placeholder's grey.
    m_noteText->setForegroundRole(hasNote ? QPalette::WindowText : QPalette::PlaceholderText);
}

void GameLowerRow::showNoteEditing()
{
    const bool editing = m_state->isEditingNote();
    // The editor is filled when editing starts and emptied after, so a long note is not held twice.
    m_noteEditor->setNote(editing ? m_state->editedNote() : QString());
    m_noteEdit->setVisible(!editing);
    m_noteSave->setVisible(editing);
    m_noteCancel->setVisible(editing);
    m_noteEditor->setVisible(editing);
    m_noteText->setVisible(!editing);
    if (editing) {
        // The editor has been made visible by now and can take the focus. The cursor goes to the
        // end so that typing continues the existing note.
        m_noteEditor->setFocus();
        m_noteEditor->moveCursor(QTextCursor::End);
    }
    // The label was hidden during the edit; this gives it the note as the state has it now.
    refresh();
}

// Runs on a language change and on a palette change, since the icons' colour is fixed when they
// are drawn and has to be taken from the palette again.
void GameLowerRow::retranslate()
{
    m_statsTitle->setText(m_state->text(QStringLiteral("statistics")));
    for (std::size_t i = 0; i < entryKeys.size(); ++i)
        m_entryLabels[i]->setText(m_state->text(QLatin1String(entryKeys[i])));
    m_badgeTitle->setText(m_state->text(QStringLiteral("badge")));
    m_actionsTitle->setText(m_state->text(QStringLiteral("actions")));
    m_reset->setText(m_state->text(QStringLiteral("reset_game_stats")));
    m_nothingToReset->setText(m_state->text(QStringLiteral("reset_game_stats_nothing_to_reset")));
    m_noteTitle->setText(m_state->text(QStringLiteral("note")));
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_noteEdit->setIcon(Icons::symbol(QStringLiteral("pencil"), secondary));
    m_noteSave->setIcon(Icons::symbol(QStringLiteral("checkmark"), secondary));
    m_noteCancel->setIcon(Icons::symbol(QStringLiteral("xmark"), secondary));
    // A tooltip would guess rich text from a plain one.
    m_noteEdit->setToolTip(Qt::convertFromPlainText(m_state->text(QStringLiteral("edit"))));
    m_noteSave->setToolTip(Qt::convertFromPlainText(m_state->text(QStringLiteral("save"))));
    m_noteCancel->setToolTip(Qt::convertFromPlainText(m_state->text(QStringLiteral("cancel"))));
    // Players' badges carry texts too.
    m_shownBadges.clear();
    // With m_shownBadges empty, a list with badges counts as different and is rebuilt in the new
    // language; an empty list still compares equal and leaves the row alone.
    refresh();
}
