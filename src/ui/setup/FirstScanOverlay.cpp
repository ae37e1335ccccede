/*
 * Builds the scan screen and mirrors a FirstScanState into its labels, bar and close button. The
 * constructor creates the state first, then the widgets, whose labels start empty, and ends with a
 * refresh that fills them. The first show event starts the scan; from then on changes of the state
 * or of the language come back through refresh, which rewrites the texts and swaps progress for
 * error. When the state closes, the overlay hides itself, which also stops the state's timer and
 * observer, and then emits its own closed signal.
 */
#include "ui/setup/FirstScanOverlay.h"

#include "core/LocalizationManager.h"
#include "ui/AppContext.h"
#include "ui/ProgressReadout.h"
#include "ui/setup/FirstScanState.h"
#include "ui/setup/SetupLook.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SetupLook;

namespace {

// The status line's colour after a failure. The error text below it uses the same red, 255, 59,
// 48, at an alpha of 230.
const QColor red(0xff, 0x3b, 0x30);

QLabel* logoLabel()
{
    auto* logo = new QLabel;
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(QIcon(QStringLiteral(":/Images/logorettangolare.svg")).pixmap(QSize(350, 88)));
    return logo;
}

// The translucent rounded card with its soft shadow.
QFrame* shadowedCard()
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("firstScanCard"));
    card->setMaximumWidth(720);
    // The selector names the card's object: a QLabel is a QFrame too, so a plain QFrame rule would
    // give the labels inside the same background and corners.
    card->setStyleSheet(QStringLiteral(
        "QFrame#firstScanCard { background-color: rgba(0, 0, 0, 102); border-radius: 20px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(60);
    // Without an offset the blur spreads evenly on all four sides.
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    card->setGraphicsEffect(shadow);
    return card;
}

} // namespace

// The parent must not be null: its resize events are watched and its rectangle becomes the
// overlay's geometry. The state is a child of the overlay and takes over the delay.
FirstScanOverlay::FirstScanOverlay(AppContext& context, QWidget* parent, FlowDelay delay)
    : QWidget(parent), m_context(context),
      m_state(new FirstScanState(context.library, context.localization, std::move(delay), this))
{
    setObjectName(QStringLiteral("firstScanOverlay"));
    setAttribute(Qt::WA_StyledBackground, false);

    QLabel* logo = logoLabel();
    QWidget* card = makeCard();
    QVBoxLayout* footer = makeFooter();

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(40);
    // This stretch and the one below the card share the spare height, which keeps logo and card in
    // the middle and pushes the footer to the bottom edge.
    outer->addStretch();
    outer->addWidget(logo);
    // Centred between stretches rather than by alignment: an aligned card is given the height its
    // wrapped texts need at the overlay's full width, and they were cut off at the card's own.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(card);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch();
    outer->addLayout(footer);

    connect(m_close, &QPushButton::clicked, m_state, &FirstScanState::close);
    connect(m_state, &FirstScanState::changed, this, &FirstScanOverlay::refresh);
    connect(m_state, &FirstScanState::closed, this, [this] {
        // Hidden before the signal, so listeners find the overlay off screen. Hiding a visible
        // overlay runs hideEvent, whose stop merely repeats the one already made in the state's
        // close.
        hide();
        emit closed();
    });
    connect(&context.localization, &LocalizationManager::currentLanguageChanged, this,
            &FirstScanOverlay::refresh);
    // The overlay is in no layout of its parent, so nothing would resize it with the parent; the
    // filter does.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
    refresh();
}

// Progress, error and close button all stand in one column. Refresh shows either the progress or
// the other two, and the layout gives hidden widgets no room.
QWidget* FirstScanOverlay::makeCard()
{
    QFrame* card = shadowedCard();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(50, 50, 50, 50);
    column->setSpacing(24);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addStretch();
    header->addWidget(symbol(QStringLiteral("gearshape.fill"), 26, cyan()));
    m_title = text({}, 24, QFont::Bold, Qt::white);
    header->addWidget(m_title);
    header->addStretch();
    column->addLayout(header);

    column->addWidget(makeProgress());

    m_message = text({}, 18, QFont::Medium, white(0.95));
    m_message->setContentsMargins(40, 0, 40, 0);
    column->addWidget(m_message);

    column->addLayout(makeStatusRow());

    m_error = text({}, 13, QFont::Medium, QColor(255, 59, 48, 230));
    m_error->setObjectName(QStringLiteral("firstScanError"));
    m_error->setContentsMargins(40, 8, 40, 0);
    column->addWidget(m_error);
    m_close = button(QStringLiteral("firstScanCloseButton"), blue(), Qt::white, 32);
    column->addWidget(m_close, 0, Qt::AlignHCenter);
    return card;
}

QWidget* FirstScanOverlay::makeProgress()
{
    // Bar and percentage share one widget, so refresh can hide both with a single call.
    m_progress = new QWidget;
    auto* progress = new QVBoxLayout(m_progress);
    progress->setSpacing(12);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("firstScanBar"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(300, 6);
    m_bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255,255,255,40); border: none; "
                       "border-radius: 3px; } QProgressBar::chunk { background: rgb(50,210,240); "
                       "border-radius: 3px; }"));
    progress->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_percent = text({}, 15, QFont::Medium, white(0.7));
    m_percent->setObjectName(QStringLiteral("firstScanPercent"));
    progress->addWidget(m_percent);
    return m_progress;
}

QHBoxLayout* FirstScanOverlay::makeStatusRow()
{
    auto* status = new QHBoxLayout;
    status->setSpacing(4);
    status->setContentsMargins(0, 8, 0, 0);
    status->addStretch();
    m_status = text({}, 15, QFont::Medium, cyan());
    m_status->setObjectName(QStringLiteral("firstScanStatus"));
    // On one line the label is as wide as its text, and the dots follow directly after it.
    m_status->setWordWrap(false);
    status->addWidget(m_status);
    m_dots = text({}, 15, QFont::Medium, cyan());
    // Left-aligned in a fixed width, the dots grow to the right and the centred row does not shift
    // at each tick.
    m_dots->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_dots->setFixedWidth(20);
    status->addWidget(m_dots);
    status->addStretch();
    return status;
}

QVBoxLayout* FirstScanOverlay::makeFooter()
{
    auto* footer = new QVBoxLayout;
    footer->setSpacing(8);
    footer->setContentsMargins(60, 0, 60, 30);
    m_note = text({}, 14, QFont::Light, white(0.5));
    footer->addWidget(m_note);
    auto* time = new QHBoxLayout;
    time->setSpacing(6);
    time->addStretch();
    time->addWidget(symbol(QStringLiteral("clock.fill"), 12, white(0.4)));
    m_timeInfo = text({}, 14, QFont::Light, white(0.5));
    m_timeInfo->setWordWrap(false);
    time->addWidget(m_timeInfo);
    time->addStretch();
    footer->addLayout(time);
    return footer;
}

// The state is a child of the overlay, so Qt deletes it along with the widgets.
FirstScanOverlay::~FirstScanOverlay() = default;

bool FirstScanOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A widget already has its new size when its resize event arrives, so the rectangle read here
    // is the new one. The event is not consumed; the parent still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void FirstScanOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setGeometry(parentWidget()->rect());
    // Siblings created since the constructor ran would otherwise lie on top.
    raise();
    // Show events can come more than once, for instance after a hide. Later ones only fit and
    // raise the overlay; the scan starts once.
    if (m_started)
        return;
    m_started = true;
    // A QCoro task begins running at the call and goes on when its handle is destroyed, so
    // dropping it here does not cancel the scan.
    QCoro::Task<> scan = m_state->start();
    Q_UNUSED(scan); // runs to its end in the state
}

void FirstScanOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Reached whether the overlay was closed by its state or hidden from outside, so neither path
    // leaves the timer and the observer running.
    m_state->stop();
}

void FirstScanOverlay::refresh()
{
    const LocalizationManager& strings = m_context.localization;
    // The presence of an error decides the whole layout: it hides progress and dots, shows error
    // and close button, and turns the status red.
    const bool failed = m_state->scanError().has_value();
    m_title->setText(strings.localized(QStringLiteral("first_launch_title")));
    m_progress->setVisible(!failed);
    ProgressReadout::show(m_state->scanProgress(), *m_bar, *m_percent);
    m_message->setText(strings.localized(QStringLiteral("first_launch_message")));
    m_status->setText(m_state->statusMessage());
    recolour(m_status, failed ? red : cyan());
    m_dots->setVisible(!failed);
    // The count runs from 0 to 3: at 0 the label is empty, at 2 it holds two dots.
    m_dots->setText(QString(m_state->dotCount(), QLatin1Char('.')));
    m_error->setVisible(failed);
    m_error->setText(m_state->scanError().value_or(QString()));
    m_close->setVisible(failed);
    m_close->setText(strings.localized(QStringLiteral("close")));
    m_note->setText(strings.localized(QStringLiteral("first_launch_note")));
    m_timeInfo->setText(strings.localized(QStringLiteral("first_launch_time_info")));
}

void FirstScanOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Both gradient colours are opaque, so nothing of the parent shows through.
    painter.fillRect(rect(), Qt::black);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.08f, 0.08f, 0.12f));
    gradient.setColorAt(1, QColor::fromRgbF(0.04f, 0.04f, 0.08f));
    painter.fillRect(rect(), gradient);
}
