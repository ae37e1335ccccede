/*
 * Builds the panel on which a new user chooses the ROM folder and shows an
 * InitialConfigurationState in it. The constructor stacks the sections, puts the panel in a scroll
 * area, connects the buttons and ends with a refresh, which relies on the widgets the make methods
 * have stored by then. A click only calls the state or the presenter; its effects return through
 * the state's changed signal to refresh, which sets texts, visibility and enabled flags together.
 * The page's appearing and disappearing are passed on to the state.
 */
#include "ui/setup/InitialConfigurationScreen.h"

#include "core/LocalizationManager.h"
#include "ui/AppContext.h"
#include "ui/Icons.h"
#include "ui/ProgressReadout.h"
#include "ui/Spinner.h"
#include "ui/WindowPresenter.h"
#include "ui/help/HelpPages.h"
#include "ui/setup/InitialConfigurationState.h"
#include "ui/setup/SetupLook.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace SetupLook;

namespace {

// Used for the error's symbol and message. The box behind them is filled with the same colour,
// 255, 149, 0, at an alpha of 26, about a tenth.
const QColor orange(0xff, 0x95, 0x00);

// The look shared by the counting and the scanning bar; the caller sets the range. The corner
// radius of 3 is half the height of 6, which gives round ends.
QProgressBar* bar(const QString& objectName)
{
    auto* b = new QProgressBar;
    b->setObjectName(objectName);
    b->setTextVisible(false);
    b->setFixedSize(400, 6);
    b->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255,255,255,40); border: none; "
                       "border-radius: 3px; } QProgressBar::chunk { background: rgb(50,210,240); "
                       "border-radius: 3px; }"));
    return b;
}

// The dark rounded panel with its soft shadow.
QFrame* shadowedPanel()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("initialConfigurationPanel"));
    panel->setMaximumWidth(600);
    // Limited to the panel by its object name. The error box and the labels are QFrames as well
    // and would match a plain QFrame rule.
    panel->setStyleSheet(QStringLiteral(
        "QFrame#initialConfigurationPanel { background-color: rgb(20, 20, 31); border-radius: 20px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(60);
    // Shifted down by 10, so the shadow is heavier below the panel than above it.
    shadow->setOffset(0, 10);
    shadow->setColor(QColor(0, 0, 0, 128));
    panel->setGraphicsEffect(shadow);
    return panel;
}

// A layout cannot be hidden as a whole, a widget can. Wrapped like this, a section disappears
// together with its margins through one setVisible call.
QWidget* section(QLayout* layout)
{
    auto* widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

} // namespace

// The presenter is captured by reference in the guide button's handler, so it must outlive the
// screen; so must the context, which refresh reads.
InitialConfigurationScreen::InitialConfigurationScreen(AppContext& context, WindowPresenter& presenter,
                                                       ModalPrompts& prompts, FlowDelay delay,
                                                       QWidget* parent)
    : RoutedPage(parent), m_context(context),
      m_state(new InitialConfigurationState(context.library, context.localization, prompts, std::move(delay),
                                            this))
{
    setObjectName(QStringLiteral("initialConfiguration"));

    QFrame* panel = shadowedPanel();
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(30);
    // No margins at the sides: the introduction, the error box and the actions each bring their
    // own inset of 40.
    column->setContentsMargins(0, 40, 0, 40);
    column->addLayout(makeHeader());
    column->addLayout(makeIntroduction());
    column->addWidget(makeCountingSection());
    column->addWidget(makeScanningSection());
    column->addWidget(makeErrorBox());
    column->addWidget(makeActions(), 0, Qt::AlignHCenter);

    // Centred across: its width is settled before its height, so wrapped texts get their lines.
    panel->setMinimumWidth(520);
    // With the minimum of 520 above and the maximum of 600 from shadowedPanel, the panel's width
    // stays between the two.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* across = new QHBoxLayout;
    across->addStretch();
    // Only the panel has a stretch factor, so it takes the width first, up to its maximum; what is
    // left is split between the two sides.
    across->addWidget(panel, 1);
    across->addStretch();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("initialConfigurationContent"));
    auto* outer = new QVBoxLayout(content);
    outer->addStretch();
    outer->addLayout(across);
    outer->addStretch();
    // A window too low for the whole panel scrolls it.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("initialConfigurationScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content grows with the viewport, which gives the stretches above and below the panel
    // room to centre it. Once the viewport is lower than the content's minimum height, the area
    // scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from button to button; the area follows the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The area, its viewport and the content must all stay unpainted, or they would cover the dark
    // backdrop drawn in paintEvent.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QWidget#initialConfigurationContent { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);

    connect(m_configure, &QPushButton::clicked, this, [this] {
        // The click returns at the flow's first wait. Destroying the task handle does not cancel
        // the coroutine.
        QCoro::Task<> flow = m_state->configureROMFolder();
        Q_UNUSED(flow); // runs to its end in the state
    });
    connect(m_guide, &QPushButton::clicked, this,
            [&presenter] { presenter.present(HelpPages::libraryStructureGuide); });
    connect(m_close, &QPushButton::clicked, m_state, &InitialConfigurationState::close);
    connect(m_state, &InitialConfigurationState::changed, this, &InitialConfigurationScreen::refresh);
    connect(&context.localization, &LocalizationManager::currentLanguageChanged, this,
            &InitialConfigurationScreen::refresh);
    // The labels were created empty and the sections visible; this first pass gives them their
    // texts and hides what the state does not call for.
    refresh();
}

QVBoxLayout* InitialConfigurationScreen::makeHeader()
{
    auto* header = new QVBoxLayout;
    header->setSpacing(16);
    header->addWidget(symbol(QStringLiteral("folder.badge.questionmark"), 60, cyan()));
    m_title = text({}, 28, QFont::Bold, Qt::white);
    header->addWidget(m_title);
    return header;
}

QVBoxLayout* InitialConfigurationScreen::makeIntroduction()
{
    auto* intro = new QVBoxLayout;
    intro->setSpacing(12);
    intro->setContentsMargins(40, 0, 40, 0);
    m_message = text({}, 18, QFont::Medium, white(0.9));
    m_paragraph = text({}, 15, QFont::Normal, white(0.7));
    intro->addWidget(m_message);
    intro->addWidget(m_paragraph);
    return intro;
}

QWidget* InitialConfigurationScreen::makeCountingSection()
{
    auto* counting = new QVBoxLayout;
    counting->setSpacing(12);
    counting->setContentsMargins(0, 20, 0, 20);
    QProgressBar* busy = bar(QStringLiteral("countingBar"));
    // A range from 0 to 0 makes Qt show a busy indicator without a value, so refresh has no number
    // to set here, only the text and the visibility.
    busy->setRange(0, 0);
    counting->addWidget(busy, 0, Qt::AlignHCenter);
    m_countingText = text({}, 14, QFont::Medium, cyan());
    counting->addWidget(m_countingText);
    m_counting = section(counting);
    return m_counting;
}

// Unlike the counting bar, this one has a real range and is kept in a member, because refresh
// writes the progress into it and into the percentage label.
QWidget* InitialConfigurationScreen::makeScanningSection()
{
    auto* scanning = new QVBoxLayout;
    scanning->setSpacing(12);
    scanning->setContentsMargins(0, 20, 0, 20);
    m_scanBar = bar(QStringLiteral("scanBar"));
    m_scanBar->setRange(0, 100);
    scanning->addWidget(m_scanBar, 0, Qt::AlignHCenter);
    m_scanStatus = text({}, 14, QFont::Medium, cyan());
    m_scanStatus->setObjectName(QStringLiteral("scanStatus"));
    m_scanPercent = text({}, 13, QFont::Normal, white(0.6));
    m_scanPercent->setObjectName(QStringLiteral("scanPercent"));
    scanning->addWidget(m_scanStatus);
    scanning->addWidget(m_scanPercent);
    m_scanning = section(scanning);
    return m_scanning;
}

QWidget* InitialConfigurationScreen::makeErrorBox()
{
    auto* errorBox = new QFrame;
    errorBox->setObjectName(QStringLiteral("errorBox"));
    errorBox->setStyleSheet(
        QStringLiteral("QFrame#errorBox { background-color: rgba(255, 149, 0, 26); border-radius: 12px; }"));
    auto* errorColumn = new QVBoxLayout(errorBox);
    errorColumn->setSpacing(8);
    auto* errorRow = new QHBoxLayout;
    errorRow->setSpacing(8);
    errorRow->addStretch();
    errorRow->addWidget(symbol(QStringLiteral("exclamationmark.triangle.fill"), 18, orange));
    m_errorMessage = text({}, 15, QFont::DemiBold, orange);
    m_errorMessage->setObjectName(QStringLiteral("errorMessage"));
    errorRow->addWidget(m_errorMessage);
    errorRow->addStretch();
    errorColumn->addLayout(errorRow);
    m_errorDetail = text({}, 13, QFont::Normal, white(0.7));
    m_errorDetail->setObjectName(QStringLiteral("errorDetail"));
    errorColumn->addWidget(m_errorDetail);
    auto* errorOuter = new QVBoxLayout;
    // The inset lies outside the coloured box, so the fill stops 40 short of the panel's edges.
    // Since the whole is wrapped as a section, hiding the error removes the inset too.
    errorOuter->setContentsMargins(40, 0, 40, 0);
    errorOuter->addWidget(errorBox);
    m_error = section(errorOuter);
    return m_error;
}

QWidget* InitialConfigurationScreen::makeActions()
{
    auto* actions = new QVBoxLayout;
    actions->setSpacing(12);
    actions->setContentsMargins(40, 0, 40, 0);
    m_configure = button(QStringLiteral("configurationChooseButton"), cyan(), Qt::black, 44);
    const QColor guideFill(10, 132, 255, 60);
    const QColor guideText(120, 180, 255);
    m_guide = button(QStringLiteral("guideButton"), guideFill, guideText, 44, QColor(10, 132, 255, 140));
    m_guide->setIcon(Icons::symbol(QStringLiteral("book.fill"), buttonText(guideFill, guideText)));
    // A child of the button but in no layout, so it is placed by hand: 14 from the left edge and
    // centred in the height of 44. A spinner 20 high would start at (44 - 20) / 2 = 12.
    m_spinner = new Spinner(0.8, Qt::black, m_configure);
    m_spinner->move(14, (44 - m_spinner->sizeHint().height()) / 2);
    m_close = button(QStringLiteral("configurationCloseButton"), Qt::transparent, white(0.6), 40);
    actions->addWidget(m_configure);
    actions->addWidget(m_guide);
    actions->addWidget(m_close);
    auto* actionsBox = section(actions);
    // The layout's side margins of 40 each use up the 80, which leaves the buttons at most 450
    // wide.
    actionsBox->setMaximumWidth(450 + 80);
    return actionsBox;
}

void InitialConfigurationScreen::appear()
{
    m_state->appear();
    // Focus starts on the main action, so the page can be worked from the keyboard without a click
    // or Tab first.
    m_configure->setFocus(Qt::OtherFocusReason);
}

void InitialConfigurationScreen::disappear()
{
    m_state->disappear();
}

// Reads everything anew at each call, because neither the state's signal nor the language's tells
// it what changed. It must therefore stay harmless to repeat, including the focus handling at its
// end.
void InitialConfigurationScreen::refresh()
{
    const LocalizationManager& strings = m_context.localization;
    m_title->setText(strings.localized(QStringLiteral("initial_setup_title")));
    m_message->setText(strings.localized(QStringLiteral("initial_setup_message")));
    m_paragraph->setText(strings.localized(QStringLiteral("initial_setup_paragraph")));
    m_countingText->setText(strings.localized(QStringLiteral("rom_counting_in_progress")));
    m_counting->setVisible(m_state->isCounting());
    m_scanning->setVisible(m_state->isScanning());
    ProgressReadout::show(m_state->scanProgress(), *m_scanBar, *m_scanPercent);
    m_scanStatus->setText(m_state->statusText());
    m_error->setVisible(m_state->showError());
    m_errorMessage->setText(m_state->errorMessage());
    m_errorDetail->setText(m_state->errorDetail());

    m_configure->setText(strings.localized(QStringLiteral("configure_roms_folder")));
    // The icon is taken away while the flow runs, and the spinner at the button's left edge is
    // shown in its stead.
    m_configure->setIcon(m_state->isConfiguring()
                             ? QIcon()
                             : Icons::symbol(QStringLiteral("folder.badge.gearshape"), Qt::black));
    m_spinner->setVisible(m_state->isConfiguring());
    m_configure->setEnabled(m_state->actionsEnabled());
    // Taken from the button's text, so it has to follow setText to be in the current language.
    m_configure->setAccessibleName(m_configure->text());
    m_configure->setAccessibleDescription(
        QStringLiteral("Opens a folder picker to select your ROM library folder"));
    m_guide->setText(strings.localized(QStringLiteral("installation_guide")));
    m_guide->setEnabled(m_state->actionsEnabled());
    m_guide->setAccessibleName(m_guide->text());
    m_guide->setAccessibleDescription(QStringLiteral("Shows the ROM folder structure guide"));
    m_close->setText(strings.localized(QStringLiteral("close")));
    m_close->setVisible(m_state->closeShown());
    m_close->setEnabled(m_state->closeEnabled());
    m_close->setAccessibleName(m_close->text());
    m_close->setAccessibleDescription(QStringLiteral("Closes this dialog without configuring"));

    // The actions were disabled while a flow ran, and the focus left them: it comes back.
    const QWidget* focus = QApplication::focusWidget();
    // Runs after the setEnabled calls above, since a disabled button cannot take the focus. An
    // enabled widget inside the page keeps it: with the focus on the guide button, a language
    // change moves nothing. If the focus is nowhere, outside the page or on a disabled button, it
    // goes to the main action. A hidden page leaves the focus alone.
    if (m_state->actionsEnabled() && isVisible() && !(focus && isAncestorOf(focus) && focus->isEnabled()))
        m_configure->setFocus(Qt::OtherFocusReason);
}

void InitialConfigurationScreen::keyPressEvent(QKeyEvent* event)
{
    // Keys the helper does not take go on to the base class, so its own handling is kept.
    if (!pressFocusedButton(this, event))
        RoutedPage::keyPressEvent(event);
}

void InitialConfigurationScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black at 217 of 255, about 85 percent, so what lies beneath the page still shows faintly
    // around the panel.
    painter.fillRect(rect(), QColor(0, 0, 0, 217));
}
