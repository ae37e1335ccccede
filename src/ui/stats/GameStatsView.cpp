/*
 * Builds the window's widgets once, then keeps them in step with m_state. A click on a mode button
 * goes to the state as a new sort mode, and the state's signals lead back here: a model reset
 * rebuilds the rows, a mode change moves the checked button, and new texts refill everything. Rows
 * are thrown away and made anew, not updated in place. A row's reset button only opens a
 * confirmation, which carries out the reset itself.
 */
#include "ui/stats/GameStatsView.h"

#include "ui/Icons.h"
#include "ui/RetiredWidgets.h"
#include "ui/ShownText.h"
#include "ui/stats/ResetStatsConfirmation.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using SortMode = GameStatsState::SortMode;

QFont scaled(QFont font, qreal factor, bool bold = false)
{
    // The font must be sized in points: pointSizeF() is -1 for a font sized in pixels.
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// QLabel guesses by default whether its text is markup; plain text keeps a game title such as
// "<b>" as typed. The label has no parent until a layout installed on a widget takes it.
QLabel* plainLabel(const QString& name = {})
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

GameStatsView::GameStatsView(GameLibraryManager& library, LocalizationManager& localization, QWidget* parent)
    : QDialog(parent), m_state(library, localization)
{
    setObjectName(QStringLiteral("gameStatsView"));
    setMinimumSize(minimumWidth, minimumHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    m_title = plainLabel(QStringLiteral("statsTitle"));
    m_title->setFont(scaled(m_title->font(), 1.8, true));
    header->addWidget(m_title);
    header->addStretch(1);
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("statsClose"));
    // Push buttons in a dialog are auto-default, so without this Enter could close the window.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    // The segmented picker: one exclusive button a mode.
    auto* picker = new QHBoxLayout;
    picker->setContentsMargins(16, 12, 16, 12);
    picker->setSpacing(0);
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    for (const SortMode mode : GameStatsState::sortModes) {
        auto* segment = new QPushButton;
        segment->setObjectName(mode == SortMode::mostPlayed ? QStringLiteral("statsModeMostPlayed")
                                                            : QStringLiteral("statsModeMostTime"));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // The mode's number is the button's id: idClicked casts it back to a mode, and
        // button(int(mode)) finds the button again.
        m_modes->addButton(segment, int(mode));
        picker->addWidget(segment, 1);
    }
    // idClicked comes from clicks, not from setChecked(), so showSortMode() can check a button
    // without setting the mode again.
    connect(m_modes, &QButtonGroup::idClicked, &m_state,
            [this](int id) { m_state.setSortMode(SortMode(id)); });
    column->addLayout(picker);

    m_empty = plainLabel(QStringLiteral("statsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_empty, 1);

    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("statsList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    auto* rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(16, 0, 16, 8);
    m_rows->setSpacing(0);
    // Rows are inserted from index 0, ahead of this stretch, which takes the spare height and
    // keeps a short list at the top.
    m_rows->addStretch(1);
    m_list->setWidget(rows);
    column->addWidget(m_list, 1);

    connect(&m_state.ranking(), &QAbstractItemModel::modelReset, this, &GameStatsView::showRanking);
    connect(&m_state, &GameStatsState::sortModeChanged, this, &GameStatsView::showSortMode);
    connect(&m_state, &GameStatsState::textsChanged, this, &GameStatsView::retranslate);
    // Comes last because it writes to the labels, buttons and row layout made above. It also does
    // the first fill, since no signal has arrived yet.
    retranslate();
}

QWidget* GameStatsView::makeRow(int rank, const Game& game)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("statsRow%1").arg(rank));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    QLabel* number = plainLabel(QStringLiteral("statsRowRank"));
    number->setText(QString::number(rank));
    number->setFont(scaled(number->font(), 1.15, true));
    number->setForegroundRole(QPalette::PlaceholderText);
    number->setFixedWidth(24);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(number);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel* title = plainLabel(QStringLiteral("statsRowTitle"));
    title->setText(ShownText::of(game.titolo));
    names->addWidget(title);
    QLabel* system = plainLabel(QStringLiteral("statsRowSystem"));
    system->setText(game.system);
    system->setFont(scaled(system->font(), 0.85));
    system->setForegroundRole(QPalette::PlaceholderText);
    names->addWidget(system);
    // The names take the spare width, which lines up the values and reset buttons at the right
    // edge.
    line->addLayout(names, 1);

    QLabel* value = plainLabel(QStringLiteral("statsRowValue"));
    value->setText(m_state.statValue(game));
    value->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(value);

    auto* reset = new QToolButton;
    reset->setObjectName(QStringLiteral("statsRowReset"));
    reset->setAutoRaise(true);
    reset->setIconSize(QSize(18, 18));
    reset->setIcon(Icons::symbol(QStringLiteral("arrow.counterclockwise.circle"),
                                 palette().color(QPalette::PlaceholderText)));
    // Tool tips also guess at markup, so the text is escaped first.
    reset->setToolTip(Qt::convertFromPlainText(m_state.text(QStringLiteral("reset_game_stats"))));
    // The id is copied because the click comes later, when the list that `game` refers to may have
    // been replaced.
    connect(reset, &QToolButton::clicked, this, [this, id = game.id] { confirmReset(id); });
    line->addWidget(reset);
    return row;
}

void GameStatsView::showRanking()
{
    // The old rows leave first, so that index i is both the place in the layout and one less than
    // the rank: game 0 goes in at 0 as rank 1.
    RetiredWidgets::retireItems(*m_rows, 1);
    const QList<Game>& games = m_state.ranking().games();
    for (qsizetype i = 0; i < games.size(); ++i)
        m_rows->insertWidget(int(i), makeRow(int(i) + 1, games[i]));
    // The notice and the list share the same place in the column; exactly one of them is visible.
    m_empty->setVisible(games.isEmpty());
    m_list->setVisible(!games.isEmpty());
}

void GameStatsView::showSortMode()
{
    // The group is exclusive, so checking this button unchecks the other.
    m_modes->button(int(m_state.sortMode()))->setChecked(true);
}

// Rows carry translated values and tool tips set in makeRow(), so they are rebuilt along with the
// fixed texts.
void GameStatsView::retranslate()
{
    m_title->setText(m_state.text(QStringLiteral("game_stats_title")));
    m_close->setText(m_state.text(QStringLiteral("close")));
    for (const SortMode mode : GameStatsState::sortModes)
        m_modes->button(int(mode))->setText(m_state.title(mode));
    m_empty->setText(m_state.text(QStringLiteral("stats_no_data")));
    showSortMode();
    showRanking();
}

void GameStatsView::confirmReset(const QUuid& id)
{
    // One confirmation at a time. The QPointer turns null once the box is deleted, which lets the
    // next click through.
    if (m_confirmation)
        return;
    // A child of this window: the window's presenter would wait until this window closed.
    auto* box = new ResetStatsConfirmation(m_state.library(), m_state.localization(), id, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_confirmation = box;
    // open() returns at once; the box handles the answer through its own connection.
    box->open();
}
