/*
 * Builds the scan dialog and ties it to a ScanProgressState, which runs the scan and reports
 * progress, status and the wish to close. The first show event starts the scan, and the state's
 * signals then update the bar, the percentage and the status line. Closing passes through done(),
 * which stops the state before the dialog ends. The widgets hold no scan data, so the state is the
 * one place to look for the scan's progress.
 */
#include "ui/main/LoadingView.h"

#include "ui/Appearance.h"
#include "ui/Icons.h"
#include "ui/ProgressPercent.h"
#include "ui/ProgressReadout.h"
#include "ui/Spinner.h"
#include "ui/main/ScanProgressState.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The opacity runs from 0 to 1, unlike the 0 to 255 alpha values used elsewhere in this file.
QColor white(qreal opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(opacity);
    return colour;
}

// fontScale multiplies the default label size, so 0.85 turns 10 points into 8.5. The colour is set
// through the palette and covers the text only.
QLabel* label(const QString& text, const QColor& colour, qreal fontScale = 1.0, bool bold = false,
              bool italic = false)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    l->setTextFormat(Qt::PlainText);
    QFont font = l->font();
    font.setPointSizeF(font.pointSizeF() * fontScale);
    font.setBold(bold);
    font.setItalic(italic);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

// A line of the hints: a symbol and an italic text.
QWidget* hint(const QString& symbol, const QString& text, const QColor& colour, bool semibold)
{
    // The stretches on both sides keep the symbol and its text together in the middle of the row.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addStretch();
    auto* icon = new QLabel;
    icon->setPixmap(Icons::symbol(symbol, colour).pixmap(16, 16));
    layout->addWidget(icon);
    QLabel* words = label(text, colour, 0.95, false, true);
    // label() knows only bold or normal, so the weight in between is set afterwards on a copy of
    // its font.
    if (semibold) {
        QFont font = words->font();
        font.setWeight(QFont::DemiBold);
        words->setFont(font);
    }
    layout->addWidget(words);
    layout->addStretch();
    return row;
}

// What the scan does and how long it may take, a divider, and the hints.
QVBoxLayout* explanation()
{
    auto* words = new QVBoxLayout;
    words->setSpacing(10);
    words->setContentsMargins(32, 0, 32, 0);
    words->addWidget(label(QStringLiteral("Zorvane sta caricando le tue ROM,"), white(0.9)));
    words->addWidget(label(QStringLiteral("immagini, video e metadati."), white(0.9)));
    words->addWidget(label(QStringLiteral("Questa operazione può richiedere"), white(0.9)));
    words->addWidget(label(QStringLiteral("da 2 a 5 minuti"), QColor(0xff, 0x95, 0x00), 1.0, true));
    QLabel* caption = label(QStringLiteral("in base al numero di giochi"), white(0.7), 0.85);
    caption->setContentsMargins(0, 0, 0, 6);
    words->addWidget(caption);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    // With the height fixed at 1 and the border removed, the style sheet's background is the whole
    // line. Its alpha of 77 out of 255 is about 30 percent white.
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 77); border: none;"));
    words->addSpacing(8);
    words->addWidget(divider);
    words->addSpacing(8);
    auto* hints = new QVBoxLayout;
    hints->setSpacing(6);
    hints->addWidget(hint(QStringLiteral("cup.and.saucer.fill"), QStringLiteral("Preparati un caffè..."),
                          white(0.85), false));
    hints->addWidget(hint(QStringLiteral("gamecontroller.fill"), QStringLiteral("Attacca il joypad..."),
                          white(0.85), false));
    hints->addWidget(hint(QStringLiteral("flame.fill"), QStringLiteral("E preparati al divertimento!"),
                          QColor(0xff, 0x95, 0x00), true));
    words->addLayout(hints);
    return words;
}

QPushButton* cancelButton()
{
    auto* cancel = new QPushButton(Icons::symbol(QStringLiteral("xmark.circle.fill"), Qt::white),
                                   QStringLiteral("Annulla"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and pressing Return could
    // then cancel the scan.
    cancel->setAutoDefault(false);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgba(255, 59, 48, 204); color: white;"
                       " font-weight: 600; border: none; border-radius: 6px;"
                       " padding: 6px 14px; }"));
    return cancel;
}

} // namespace

// The empty function stands for the library's own full scan.
LoadingView::LoadingView(GameLibraryManager& library, QWidget* parent) : LoadingView(library, {}, parent) {}

// The state is a child of the dialog and is deleted with it.
LoadingView::LoadingView(GameLibraryManager& library, std::function<QCoro::Task<>()> scan, QWidget* parent)
    : QDialog(parent), m_state(new ScanProgressState(library, std::move(scan), this))
{
    setObjectName(QStringLiteral("scanOverlay"));

    // The panel, in the colour the sheet paints: 480 wide, or wider when its content needs it.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("scanPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(24);
    // A strut in a vertical layout sets a minimum width. 400 plus the two margins of 40 makes the
    // 480 of the panel.
    column->addStrut(400);

    auto* spinner = new Spinner(1.8, Qt::white);
    column->addSpacing(16);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addLayout(makeProgressBlock());
    // The current message is read here because statusMessageChanged covers only later ones.
    m_status = label(m_state->statusMessage(), Qt::white, 1.6, true);
    m_status->setObjectName(QStringLiteral("scanStatus"));
    column->addWidget(m_status);
    column->addLayout(explanation());
    m_cancel = cancelButton();
    column->addSpacing(8);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    // At least 500 × 300 and never less than the panel needs.
    outer->setContentsMargins(10, 10, 10, 10);
    // The dialog's minimum size follows its content, so a longer status text raises it instead of
    // being cut off. For the width, the panel's 480 and two margins of 10 make 500.
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    outer->addStretch();
    outer->addWidget(panel);
    outer->addStretch();

    // The handler uses the bar and the percentage label, so makeProgressBlock() must have run by
    // now.
    connect(m_state, &ScanProgressState::progressChanged, this,
            [this](double progress) { ProgressReadout::show(progress, *m_progressBar, *m_percent); });
    connect(m_state, &ScanProgressState::statusMessageChanged, m_status, &QLabel::setText);
    // Cancel only tells the state. The dialog itself closes through closeRequested, the same way
    // as after a finished scan.
    connect(m_cancel, &QPushButton::clicked, m_state, &ScanProgressState::cancel);
    // Queued: the scan may refuse at once, while the dialog is still being shown.
    connect(
        m_state, &ScanProgressState::closeRequested, this, [this] { done(QDialog::Accepted); },
        Qt::QueuedConnection);
}

// Also sets m_progressBar and m_percent, which the constructor's connections rely on. The layout
// returned has no parent yet; the caller adds it to the panel's column, which then owns it.
QVBoxLayout* LoadingView::makeProgressBlock()
{
    auto* bar = new QVBoxLayout;
    bar->setSpacing(8);
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("scanProgressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedWidth(300);
    bar->addWidget(m_progressBar, 0, Qt::AlignHCenter);
    // Starts at zero through the ProgressPercent formatter, so the label is filled before the
    // first progress signal.
    m_percent = label(ProgressPercent::text(0), white(0.8), 0.85);
    m_percent->setObjectName(QStringLiteral("scanPercent"));
    bar->addWidget(m_percent);
    return bar;
}

LoadingView::~LoadingView() = default;

void LoadingView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event. The flag limits the scan to one
    // start per dialog, and it is set before start() so that it already holds if the scan ends at
    // once.
    if (m_started)
        return;
    m_started = true;
    m_state->start();
}

// Escape ends here as well, since QDialog's reject() calls done(). After a finished scan stop() is
// called too, so it must accept a state that has nothing left to run.
void LoadingView::done(int result)
{
    m_state->stop();
    QDialog::done(result);
}

void LoadingView::paintEvent(QPaintEvent*)
{
    // The sheet is a window of its own and nothing shows through it, so the panel fills it edge
    // to edge: inset with rounded corners, it left the dimmed layer around it as black corners.
    QPainter painter(this);
    // The first fill is the opaque base, so it must stay first; the others blend over it. Black at
    // 204 of 255 leaves a fifth of the colour, and the panel colour at 0.9 goes on top. A channel
    // of 50 becomes 10, then 0.9 × 50 + 0.1 × 10 = 46.
    painter.fillRect(rect(), Appearance::darkWindowColor());
    painter.fillRect(rect(), QColor(0, 0, 0, 204));
    QColor panel = Appearance::darkWindowColor();
    panel.setAlphaF(0.9f);
    painter.fillRect(rect(), panel);
}
