/*
 * Builds the enrichment dialog and mirrors a run's state in it; the counts and the phase are read
 * from the state. Two stacks, one of pages and one of buttons, are filled in phase order, so the
 * phase converted to int indexes both. Buttons call the state, and the state's signals lead back
 * to showPhase, showProgress and showTexts, which read the current values anew. The state is
 * passed in by reference and can outlast the dialog, so a sheet may open in the middle of a run.
 */
#include "ui/enrich/WikidataEnrichSheet.h"

#include "ui/Icons.h"
#include "ui/ProminentButton.h"
#include "ui/ShownText.h"
#include "ui/TextContrast.h"
#include "ui/TextStyle.h"
#include "ui/enrich/WikidataEnrichState.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using Phase = WikidataEnrichState::Phase;

using Style = TextStyle::Style;

const QColor green(0x34, 0xc7, 0x59);
const QColor orange(0xff, 0x95, 0x00);

QLabel* label(Style style, bool secondary = false)
{
    auto* text = new QLabel;
    // Plain text keeps markup characters in a title from being read as formatting.
    text->setTextFormat(Qt::PlainText);
    text->setFont(TextStyle::font(style, text->font()));
    if (secondary)
        text->setForegroundRole(QPalette::PlaceholderText);
    return text;
}

// A page that packs its content at the top.
QVBoxLayout* page(QStackedWidget* stack, int spacing)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    stack->addWidget(widget);
    return layout;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A symbol beside its text, both in one colour (the text's darkened or lightened until it reads).
QWidget* symbolRow(QLabel* icon, QLabel* text, const QColor& colour)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    // An invalid colour leaves the label's palette alone. Otherwise the shade is fitted to the
    // label's window background, because that is what the text is drawn on; the icon keeps its own
    // colour.
    if (colour.isValid()) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText,
                         TextContrast::readable(colour, palette.color(QPalette::Window)));
        text->setPalette(palette);
    }
    return row;
}

} // namespace

WikidataEnrichSheet::WikidataEnrichSheet(WikidataEnrichState& state, QWidget* parent)
    : QDialog(parent), m_state(&state)
{
    setObjectName(QStringLiteral("wikidataEnrichSheet"));
    // CustomizeWindowHint with just a title leaves out the title bar's close button, so the
    // sheet's own buttons are the visible way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(sheetWidth, sheetHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    layout->addLayout(makeHeader());
    layout->addWidget(divider());
    layout->addWidget(makePhases());
    layout->addWidget(makeLog(state.log()));
    layout->addStretch(1);
    layout->addWidget(makeButtons());

    // The widgets must exist by now, since these calls use them. The two show calls fill in the
    // present values, which matters when the sheet opens on a run already going.
    connectState(state);
    showTexts();
    showPhase();
}

QLayout* WikidataEnrichSheet::makeHeader()
{
    auto* header = new QHBoxLayout;
    m_globe = Icons::label(QStringLiteral("globe"), palette().color(QPalette::Highlight), 22);
    m_title = label(Style::title);
    m_title->setObjectName(QStringLiteral("wikidataTitle"));
    m_headerClose = new QPushButton;
    m_headerClose->setObjectName(QStringLiteral("wikidataHeaderClose"));
    header->addWidget(m_globe, 0, Qt::AlignVCenter);
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_headerClose, 0, Qt::AlignVCenter);
    return header;
}

// One page per phase, in the order of the phases.
QWidget* WikidataEnrichSheet::makePhases()
{
    m_phases = new QStackedWidget;
    // Maximum lets the stack shrink but not grow past its hint, so spare height goes to the
    // stretch above the buttons.
    m_phases->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    makeIdlePage();
    makeRunningPage();
    makeCompletePage();
    return m_phases;
}

void WikidataEnrichSheet::makeIdlePage()
{
    QVBoxLayout* idleLayout = page(m_phases, 12);
    m_intro = label(Style::body);
    m_intro->setObjectName(QStringLiteral("wikidataIntro"));
    m_intro->setWordWrap(true);
    m_explanation = label(Style::callout, true);
    m_explanation->setWordWrap(true);
    idleLayout->addWidget(m_intro);
    idleLayout->addWidget(m_explanation);
}

void WikidataEnrichSheet::makeRunningPage()
{
    QVBoxLayout* runningLayout = page(m_phases, 12);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("wikidataProgress"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    auto* counters = new QHBoxLayout;
    m_position = label(Style::caption);
    m_position->setObjectName(QStringLiteral("wikidataPosition"));
    m_counters = label(Style::caption, true);
    m_counters->setObjectName(QStringLiteral("wikidataCounters"));
    counters->addWidget(m_position);
    counters->addStretch(1);
    counters->addWidget(m_counters);
    m_currentTitle = label(Style::callout, true);
    m_currentTitle->setObjectName(QStringLiteral("wikidataCurrentTitle"));
    runningLayout->addWidget(m_progress);
    runningLayout->addLayout(counters);
    runningLayout->addWidget(m_currentTitle);
}

void WikidataEnrichSheet::makeCompletePage()
{
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    QVBoxLayout* completeLayout = page(m_phases, 8);
    m_updated = label(Style::body);
    m_updated->setObjectName(QStringLiteral("wikidataUpdated"));
    m_updatedIcon = Icons::label(QStringLiteral("checkmark.circle.fill"), green, 16);
    m_noMatch = label(Style::body);
    m_noMatch->setObjectName(QStringLiteral("wikidataNoMatch"));
    m_noMatchIcon = Icons::label(QStringLiteral("minus.circle"), secondary, 16);
    m_failed = label(Style::body);
    m_failed->setObjectName(QStringLiteral("wikidataFailed"));
    m_failedIcon = Icons::label(QStringLiteral("exclamationmark.triangle.fill"), orange, 16);
    completeLayout->addWidget(symbolRow(m_updatedIcon, m_updated, green));
    completeLayout->addWidget(symbolRow(m_noMatchIcon, m_noMatch, secondary));
    m_failedRow = symbolRow(m_failedIcon, m_failed, orange);
    completeLayout->addWidget(m_failedRow);
}

// The log's lines in small secondary text on the window's own background.
QWidget* WikidataEnrichSheet::makeLog(QAbstractItemModel& lines)
{
    m_log = new QListView;
    m_log->setObjectName(QStringLiteral("wikidataLog"));
    // The view does not take ownership of the model, so the lines are still there for the next
    // sheet on the same state.
    m_log->setModel(&lines);
    // Lets the view measure one line and use its size for the rest, which keeps a long log cheap
    // to lay out.
    m_log->setUniformItemSizes(true);
    m_log->setSelectionMode(QAbstractItemView::NoSelection);
    m_log->setFocusPolicy(Qt::NoFocus);
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_log->setSpacing(1);
    m_log->setMaximumHeight(logMaximumHeight);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_log->setFont(TextStyle::font(Style::caption2, m_log->font()));
    m_log->setForegroundRole(QPalette::PlaceholderText);
    m_log->setFrameShape(QFrame::NoFrame);
    QPalette logPalette = m_log->palette();
    // Item views paint their background in Base, so giving it the window's colour makes the list
    // blend in.
    logPalette.setColor(QPalette::Base, logPalette.color(QPalette::Window));
    m_log->setPalette(logPalette);
    return m_log;
}

// Start, Cancel or Close, one per phase.
QWidget* WikidataEnrichSheet::makeButtons()
{
    m_buttons = new QStackedWidget;
    m_buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_start = new QPushButton;
    m_start->setObjectName(QStringLiteral("wikidataStart"));
    makeProminent(m_start);
    m_start->setIcon(
        Icons::symbol(QStringLiteral("play.fill"), m_start->palette().color(QPalette::ButtonText)));
    m_cancel = new QPushButton;
    m_cancel->setObjectName(QStringLiteral("wikidataCancel"));
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("wikidataClose"));
    m_close->setDefault(true);
    makeProminent(m_close);
    // The stretches centre Cancel at its natural width, while Start and Close are pages themselves
    // and fill the whole row.
    auto* cancelPage = new QWidget;
    auto* cancelLayout = new QHBoxLayout(cancelPage);
    cancelLayout->setContentsMargins(0, 0, 0, 0);
    cancelLayout->addStretch(1);
    cancelLayout->addWidget(m_cancel);
    cancelLayout->addStretch(1);
    m_buttons->addWidget(m_start);
    m_buttons->addWidget(cancelPage);
    m_buttons->addWidget(m_close);
    // One height for all phases keeps the row from jumping when the button changes.
    m_buttons->setFixedHeight(m_start->sizeHint().height());
    return m_buttons;
}

void WikidataEnrichSheet::connectState(WikidataEnrichState& state)
{
    // accept does not pass through the check in reject. Instead, showPhase disables the header
    // button while running, and Close sits on the complete page.
    connect(m_headerClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_start, &QPushButton::clicked, &state, &WikidataEnrichState::start);
    connect(m_cancel, &QPushButton::clicked, &state, &WikidataEnrichState::cancel);
    connect(&state, &WikidataEnrichState::phaseChanged, this, &WikidataEnrichSheet::showPhase);
    connect(&state, &WikidataEnrichState::progressChanged, this, &WikidataEnrichSheet::showProgress);
    connect(&state, &WikidataEnrichState::missingGenreCountChanged, this, &WikidataEnrichSheet::showTexts);
    connect(&state, &WikidataEnrichState::textsChanged, this, &WikidataEnrichSheet::showTexts);
    // The newest line stays in sight.
    connect(&state.log(), &QAbstractItemModel::rowsInserted, this, [this] {
        // The list is hidden while empty, so the first line has to bring it up. As the receiver is
        // this sheet, the connection ends with it even if the state lives on.
        m_log->setVisible(m_log->model()->rowCount() > 0);
        m_log->scrollToBottom();
    });
}

void WikidataEnrichSheet::reject()
{
    // Escape ends up here; returning without calling the base keeps the dialog open. With the
    // state gone, nothing holds it back.
    if (m_state && !m_state->canClose())
        return;
    QDialog::reject();
}

void WikidataEnrichSheet::closeEvent(QCloseEvent* event)
{
    if (m_state && !m_state->canClose()) {
        // Close events start out accepted, so returning without ignore would let the window close.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void WikidataEnrichSheet::showPhase()
{
    if (!m_state)
        return;
    const Phase phase = m_state->phase();
    // The stack takes the height of the page shown, so the log follows it closely.
    for (int i = 0; i < m_phases->count(); ++i)
        m_phases->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                           i == int(phase) ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_phases->setCurrentIndex(int(phase));
    m_buttons->setCurrentIndex(int(phase));
    m_headerClose->setEnabled(phase != Phase::running);
    // A sheet opened on a run already going may have lines from the start, so visibility depends
    // on the row count as well as on the phase.
    m_log->setVisible(phase != Phase::idle && m_state->log().rowCount() > 0);
    m_start->setEnabled(m_state->canStart());
    showProgress();
}

void WikidataEnrichSheet::showProgress()
{
    if (!m_state)
        return;
    const WikidataEnrichState& state = *m_state;
    // Adding 0.5 before the cut to int rounds to the nearest thousandth: 0.4567 gives 457.2 and
    // shows 457, and 1.0 gives 1000.5 and shows 1000.
    m_progress->setValue(int(state.progress() * 1000.0 + 0.5));
    m_position->setText(QString::number(state.currentIndex()) + QStringLiteral(" / ") +
                        QString::number(state.total()));
    m_counters->setText(QStringLiteral("✅ %1   ➖ %2   ⚠️ %3")
                            .arg(state.updatedCount())
                            .arg(state.noMatchCount())
                            .arg(state.failedCount()));
    // 48 is the 24 pixel margin on both sides, so the title is cut to the width of the content.
    // The full title is read from the state each time, so a shortened one is not shortened again.
    m_currentTitle->setText(m_currentTitle->fontMetrics().elidedText(ShownText::of(state.currentGameTitle()),
                                                                     Qt::ElideRight, sheetWidth - 48));
    // These fill the complete page even while it is hidden, so its numbers are ready when the
    // phase changes.
    m_updated->setText(state.updatedText());
    m_noMatch->setText(state.noMatchText());
    m_failed->setText(state.failedText());
    m_failedRow->setVisible(state.failedCount() > 0);
}

void WikidataEnrichSheet::showTexts()
{
    if (!m_state)
        return;
    const WikidataEnrichState& state = *m_state;
    m_title->setText(state.text(QStringLiteral("wikidata_enrich_title")));
    setWindowTitle(m_title->text());
    m_headerClose->setText(state.text(QStringLiteral("close")));
    m_close->setText(state.text(QStringLiteral("close")));
    m_cancel->setText(state.text(QStringLiteral("cancel")));
    m_start->setText(state.text(QStringLiteral("wikidata_enrich_start")));
    // Checked here as well as in showPhase, because a changed missing-genre count reaches this
    // method without a phase change.
    m_start->setEnabled(state.canStart());
    m_intro->setText(state.introText());
    m_explanation->setText(state.text(QStringLiteral("wikidata_enrich_explanation")));
    // The result sentences come from the state as text too, so a language change has to refresh
    // them.
    showProgress();
}
