/*
 * Builds the home screen's widgets once and then keeps them in step with WelcomeState: its changed
 * signal runs refresh(), which sets the texts, what is visible, the fade, the focus and the
 * sheets. Clicks travel the other way, into the state, whose longer flows run on as coroutines
 * after the click handler returns. The constructor must finish all the make helpers before its
 * first refresh(), which uses their widgets unchecked. The scroll area, veil, dimmed layer and
 * notice are placed by hand in resizeEvent(), and the cached backdrop serves both paintEvent() and
 * the veil.
 */
#include "ui/setup/WelcomeScreen.h"

#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "ui/AlertFit.h"
#include "ui/AnimationScale.h"
#include "ui/AppContext.h"
#include "ui/Icons.h"
#include "ui/ProgressReadout.h"
#include "ui/WindowPresenter.h"
#include "ui/help/HelpPages.h"
#include "ui/main/LoadingView.h"
#include "ui/setup/FlagButton.h"
#include "ui/setup/SetupLook.h"
#include "ui/setup/WelcomeState.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace SetupLook;

namespace {

QString image(const QString& name)
{
    return QStringLiteral(":/Images/") + name + QStringLiteral(".svg");
}

// The rule names the object because QLabel is itself a QFrame: a bare QFrame rule would also give
// each label in the panel a dark rounded box.
QFrame* panel(const QString& objectName)
{
    auto* frame = new QFrame;
    frame->setObjectName(objectName);
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background-color: rgba(0, 0, 0, 230); border-radius: 16px; }")
            .arg(objectName));
    return frame;
}

// A maximum of 0 makes the range 0 to 0, which Qt shows as a busy bar without a value; the
// counting panel uses that, the scanning panel passes 100.
QProgressBar* bar(int maximum)
{
    auto* b = new QProgressBar;
    b->setRange(0, maximum);
    b->setTextVisible(false);
    b->setFixedSize(300, 6);
    b->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255,255,255,40); border: none; "
                       "border-radius: 3px; } QProgressBar::chunk { background: rgb(50,210,240); "
                       "border-radius: 3px; }"));
    return b;
}

// A label that only shows text: it lets the pointer through to the window behind.
QLabel* passive(QLabel* label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// A veil over the content in the backdrop's own pixels: raised from clear to opaque, it fades the
// content out just as lowering the content's opacity over the backdrop would, without drawing the
// whole content into a picture of its own in every frame as an opacity effect does.
class WelcomeScreen::BackdropVeil : public QWidget {
  public:
    BackdropVeil(const QPixmap& backdrop, QWidget* parent) : QWidget(parent), m_backdrop(backdrop)
    {
        // The veil lies over the scroll area, so without this it would swallow clicks meant for
        // the buttons; fadeContent() decides when the content stops taking them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        // At zero the veil is hidden altogether, so it costs no painting while the content is
        // fully shown.
        setVisible(opacity > 0);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        // Veil and screen share the same origin and size, so the pixels line up with the backdrop
        // underneath.
        painter.drawPixmap(0, 0, m_backdrop);
    }

  private:
    // Held by reference: the pixmap is still null when the veil is made, and the screen's
    // paintEvent() replaces it after a resize. A copy would keep the old picture.
    const QPixmap& m_backdrop;
    double m_opacity = 0;
};

WelcomeScreen::WelcomeScreen(AppContext& context, WindowPresenter& presenter, ModalPrompts& prompts,
                             AudioPlayer& audio, FlowDelay delay, QWidget* parent)
    : RoutedPage(parent), m_context(context), m_presenter(presenter),
      m_state(new WelcomeState(context.library, context.localization, context.preferences, prompts, audio,
                               std::move(delay), this))
{
    setObjectName(QStringLiteral("welcome"));
    setMinimumSize(850, 750);

    QVBoxLayout* column = makeScrollingColumn();
    column->addStretch(1);
    column->addLayout(makeFlagRow());
    addTitle(column);
    column->addLayout(makeGreeting());
    column->addSpacing(40);
    column->addWidget(makeJoypad(), 0, Qt::AlignHCenter);
    column->addWidget(makeFolderActions(), 0, Qt::AlignHCenter);
    column->addWidget(makeRootAwayPanel(), 0, Qt::AlignHCenter);
    column->addSpacing(40);
    addFooter(column);
    column->addStretch(1);

    // The column is complete by now, and the scroll area takes ownership of the content.
    m_scroll->setWidget(m_content);
    // Above the content, below the panels and the notice made next.
    m_veil = new BackdropVeil(m_backdrop, this);

    makeProgressPanels();
    makeNoGamesNotice();
    // Needs every button in place, the flags and the mute switch included.
    orderTabs();

    // This is the screen's only trigger for a refresh besides the constructor and appear(); the
    // library's scan flag, for one, is read again only when the state reports a change.
    connect(m_state, &WelcomeState::changed, this, &WelcomeScreen::refresh);
    connect(m_state, &WelcomeState::padPressed, this, [this] {
        // The joypad grows to 1.1 and springs back.
        auto* grow = new QPropertyAnimation(m_joypad, "iconSize", m_joypad);
        grow->setDuration(AnimationScale::scaled(450));
        // 240 by 120 times 1.1 is 264 by 132, reached after a third of the time, about 150 of 450
        // ms before scaling; the rest is the way back. Start and end must equal the icon size set
        // in makeJoypad(), or the pad would jump.
        grow->setKeyValueAt(0, QSize(240, 120));
        grow->setKeyValueAt(0.33, QSize(264, 132));
        grow->setKeyValueAt(1, QSize(240, 120));
        grow->start(QAbstractAnimation::DeleteWhenStopped);
    });
    // The helpers leave most labels and buttons without text; this first pass fills them in and
    // hides what the current offer does not need.
    refresh();
}

QVBoxLayout* WelcomeScreen::makeScrollingColumn()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so the labels wrap to the window instead of
    // widening the page.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the bar is hidden; content taller than the window can still be scrolled with the wheel.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from button to button; the page itself is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The scroll area, its viewport and the content all have to be see-through, because the
    // backdrop is painted by the screen behind them.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QWidget#welcomeContent { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("welcomeContent"));
    m_content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_content);
    column->setSpacing(12);
    // The 20 at the left and right are the 40 that resizeEvent() takes off the width; change them
    // together.
    column->setContentsMargins(20, 20, 20, 60);
    return column;
}

// The stretch on either side centres the flags in the space the mute switch leaves, so they shift
// slightly when that switch is shown or hidden.
QHBoxLayout* WelcomeScreen::makeFlagRow()
{
    auto* top = new QHBoxLayout;
    top->addStretch();
    auto* flags = new QHBoxLayout;
    flags->setSpacing(16);
    for (SupportedLanguage language : Language::allCases()) {
        auto* flag = new FlagButton(Language::flag(language));
        flag->setObjectName(QStringLiteral("flag_") + Language::rawValue(language));
        flag->setToolTip(Language::displayName(language));
        flag->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // The language is captured by value, as the loop variable is gone when the click comes.
        connect(flag, &QPushButton::clicked, m_state,
                [this, language] { m_state->chooseLanguage(language); });
        flags->addWidget(flag);
        // Keyed by the raw value, which refresh() compares with the current language and
        // orderTabs() uses to find the flags in their listed order.
        m_flags.insert(Language::rawValue(language), flag);
    }
    top->addLayout(flags);
    top->addStretch();
    m_mute = new QPushButton;
    m_mute->setObjectName(QStringLiteral("muteButton"));
    m_mute->setFlat(true);
    m_mute->setIconSize(QSize(20, 20));
    m_mute->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_mute, &QPushButton::clicked, m_state, &WelcomeState::toggleMute);
    top->addWidget(m_mute);
    return top;
}

void WelcomeScreen::addTitle(QVBoxLayout* column)
{
    m_logo = new QLabel;
    m_logo->setObjectName(QStringLiteral("welcomeLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setPixmap(QIcon(image(QStringLiteral("logorettangolare"))).pixmap(QSize(280, 70)));
    column->addWidget(m_logo);

    // Empty for now: refresh() sets the text, and sets it again whenever the state reports a
    // change.
    m_subtitle = passive(text({}, 20, QFont::DemiBold, white(0.85)));
    m_subtitle->setContentsMargins(0, 6, 0, 0);
    column->addWidget(m_subtitle);
}

QVBoxLayout* WelcomeScreen::makeGreeting()
{
    auto* blocks = new QVBoxLayout;
    // Kept because resizeEvent() narrows the greeting through this layout's side margins.
    m_blocksLayout = blocks;
    blocks->setSpacing(16);
    // The position in m_blocks picks the text: refresh() gives the block at index 0 the string
    // welcome_block1, and so on to welcome_block3. Another block needs another string.
    for (int i = 0; i < 3; ++i) {
        QLabel* block = passive(text({}, 15, QFont::Normal, white(0.9)));
        m_blocks.append(block);
        blocks->addWidget(block);
    }
    m_joystickInstruction = passive(text({}, 16, QFont::DemiBold, cyan(0.95)));
    m_joystickInstruction->setObjectName(QStringLiteral("joystickInstruction"));
    m_joystickInstruction->setContentsMargins(0, 8, 0, 0);
    blocks->addWidget(m_joystickInstruction);
    return blocks;
}

QPushButton* WelcomeScreen::makeJoypad()
{
    m_joypad = new QPushButton;
    m_joypad->setObjectName(QStringLiteral("welcomeEnterButton"));
    m_joypad->setFlat(true);
    m_joypad->setCursor(Qt::PointingHandCursor);
    m_joypad->setIconSize(QSize(240, 120));
    m_joypad->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The task object is local and goes when the handler returns; that does not stop the
    // coroutine, which belongs to the state's flow from here on.
    connect(m_joypad, &QPushButton::clicked, m_state, [this] {
        QCoro::Task<> press = m_state->pressPad();
        Q_UNUSED(press); // runs to its end in the state
    });
    return m_joypad;
}

// Both buttons share one parent widget, so refresh() shows or hides them with a single call.
QWidget* WelcomeScreen::makeFolderActions()
{
    m_folderActions = new QWidget;
    auto* actions = new QVBoxLayout(m_folderActions);
    actions->setSpacing(16);
    m_changeFolder = button(QStringLiteral("changeRomFolderButton"), blue(), Qt::white, 36);
    // The fill is nearly clear, so button() judges the white text against that fill blended over
    // black.
    m_setupGuide = button(QStringLiteral("setupGuideButton"), white(0.12), Qt::white, 36, white(0.3));
    actions->addWidget(m_changeFolder, 0, Qt::AlignHCenter);
    actions->addWidget(m_setupGuide, 0, Qt::AlignHCenter);
    connect(m_changeFolder, &QPushButton::clicked, m_state, [this] {
        QCoro::Task<> flow = m_state->chooseFolder();
        Q_UNUSED(flow); // runs to its end in the state
    });
    // The guide is a page of the window's presenter and does not pass through the state.
    connect(m_setupGuide, &QPushButton::clicked, this,
            [this] { m_presenter.present(HelpPages::libraryStructureGuide); });
    return m_folderActions;
}

QWidget* WelcomeScreen::makeRootAwayPanel()
{
    QFrame* away = panel(QStringLiteral("rootAwayPanel"));
    auto* awayColumn = new QVBoxLayout(away);
    awayColumn->setContentsMargins(28, 24, 28, 24);
    awayColumn->setSpacing(14);
    auto* awayHeading = new QHBoxLayout;
    awayHeading->addStretch();
    awayHeading->addWidget(
        symbol(QStringLiteral("exclamationmark.triangle.fill"), 22, QColor(0xff, 0x95, 0x00)));
    m_rootAwayTitle = text({}, 18, QFont::Bold, Qt::white);
    m_rootAwayTitle->setObjectName(QStringLiteral("rootAwayTitle"));
    awayHeading->addWidget(m_rootAwayTitle);
    awayHeading->addStretch();
    awayColumn->addLayout(awayHeading);
    // Names the folder as it is stored: plain text, whatever its characters.
    m_rootAwayText = text({}, 15, QFont::Normal, white(0.9));
    m_rootAwayText->setObjectName(QStringLiteral("rootAwayText"));
    // Lets the user select the folder's path and copy it.
    m_rootAwayText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The fixed width gives refresh() a known measure for working out the height of the wrapped
    // text.
    m_rootAwayText->setFixedWidth(540);
    awayColumn->addWidget(m_rootAwayText);
    m_waitForRoot = button(QStringLiteral("waitForRootButton"), blue(), Qt::white, 36);
    m_chooseOtherRoot =
        button(QStringLiteral("chooseOtherRootButton"), white(0.12), Qt::white, 36, white(0.3));
    awayColumn->addWidget(m_waitForRoot, 0, Qt::AlignHCenter);
    awayColumn->addWidget(m_chooseOtherRoot, 0, Qt::AlignHCenter);
    // Shown by refresh() only while the state says the root is still away; it is separate from the
    // message above, which stays.
    m_rootStillAway = text({}, 14, QFont::Medium, QColor(0xff, 0x95, 0x00));
    m_rootStillAway->setObjectName(QStringLiteral("rootStillAway"));
    m_rootStillAway->setFixedWidth(540);
    awayColumn->addWidget(m_rootStillAway);
    connect(m_waitForRoot, &QPushButton::clicked, m_state, [this] {
        QCoro::Task<> check = m_state->waitForRoot();
        Q_UNUSED(check); // runs to its end in the state
    });
    // The same flow as the change-folder button, offered here because that button is hidden while
    // this panel shows.
    connect(m_chooseOtherRoot, &QPushButton::clicked, m_state, [this] {
        QCoro::Task<> flow = m_state->chooseFolder();
        Q_UNUSED(flow); // runs to its end in the state
    });
    m_rootAway = away;
    return m_rootAway;
}

void WelcomeScreen::addFooter(QVBoxLayout* column)
{
    m_madeWithLove = passive(text({}, 13, QFont::Normal, white(0.7)));
    m_madeWithLove->setContentsMargins(0, 12, 0, 0);
    column->addWidget(m_madeWithLove);
    column->addSpacing(8);
    // Its side margins are set in resizeEvent(), which keeps the hint narrower than the greeting.
    m_setupHint = passive(text({}, 15, QFont::Normal, white(0.8)));
    column->addWidget(m_setupHint);
}

void WelcomeScreen::makeProgressPanels()
{
    // A child of the screen and not of the content, so it covers the whole window area and takes
    // the mouse away from the buttons below. Its alpha of 178 out of 255 is about 70 percent
    // black.
    m_dim = new QWidget(this);
    m_dim->setObjectName(QStringLiteral("welcomeDim"));
    m_dim->setStyleSheet(QStringLiteral("QWidget#welcomeDim { background-color: rgba(0, 0, 0, 178); }"));
    auto* dimLayout = new QVBoxLayout(m_dim);
    m_countingPanel = makeCountingPanel();
    m_scanningPanel = makeScanningPanel();
    dimLayout->addStretch();
    // Both panels sit in the same centred column; refresh() never shows the two together, so the
    // visible one has the middle to itself.
    dimLayout->addWidget(m_countingPanel, 0, Qt::AlignHCenter);
    dimLayout->addWidget(m_scanningPanel, 0, Qt::AlignHCenter);
    dimLayout->addStretch();
}

QWidget* WelcomeScreen::makeCountingPanel()
{
    QFrame* counting = panel(QStringLiteral("countingPanel"));
    auto* countingColumn = new QVBoxLayout(counting);
    countingColumn->setContentsMargins(40, 40, 40, 40);
    countingColumn->setSpacing(20);
    // No member is kept for this bar, since a busy bar has no value to update.
    countingColumn->addWidget(bar(0), 0, Qt::AlignHCenter);
    m_countingText = text({}, 17, QFont::DemiBold, Qt::white);
    countingColumn->addWidget(m_countingText);
    return counting;
}

QWidget* WelcomeScreen::makeScanningPanel()
{
    QFrame* scanning = panel(QStringLiteral("scanningPanel"));
    auto* scanningColumn = new QVBoxLayout(scanning);
    scanningColumn->setContentsMargins(40, 40, 40, 40);
    scanningColumn->setSpacing(20);
    // The range of 100 matches a percentage; refresh() lets ProgressReadout fill this bar and the
    // label below from the same progress.
    m_scanningBar = bar(100);
    scanningColumn->addWidget(m_scanningBar, 0, Qt::AlignHCenter);
    m_scanningText = text({}, 17, QFont::DemiBold, Qt::white);
    m_scanningText->setObjectName(QStringLiteral("scanningText"));
    scanningColumn->addWidget(m_scanningText);
    m_scanningPercent = text({}, 12, QFont::Normal, white(0.7));
    m_scanningPercent->setObjectName(QStringLiteral("scanningPercent"));
    scanningColumn->addWidget(m_scanningPercent);
    return scanning;
}

void WelcomeScreen::makeNoGamesNotice()
{
    QFrame* notice = panel(QStringLiteral("noGamesNotice"));
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setSpacing(8);
    noticeRow->addWidget(
        symbol(QStringLiteral("exclamationmark.triangle.fill"), 22, QColor(0xff, 0x95, 0x00)));
    m_noticeText = text({}, 15, QFont::Bold, Qt::white);
    m_noticeText->setObjectName(QStringLiteral("noGamesText"));
    noticeRow->addWidget(m_noticeText);
    m_notice = notice;
    // The notice is in no layout, so its size and place are set by hand in refresh() and
    // resizeEvent().
    m_notice->setParent(this);
}

// The rows keep the function and not a screen, so the screen is looked up anew when a sheet opens
// or closes. The function must give a live screen at those moments, as its result is used
// unchecked.
QList<WindowPresenter::Row> WelcomeScreen::sheets(std::function<WelcomeScreen*()> screen)
{
    return {
        {scanSheet,
         [screen](QWidget* window, const QVariant&) -> QDialog* {
             WelcomeState* state = screen()->m_state;
             // The loading view receives the scan as a function and starts it itself; the state
             // pointer is captured because that call comes later.
             return new LoadingView(
                 screen()->m_context.library, [state] { return state->scanForLoadingView(); }, window);
         },
         [screen] { screen()->m_state->loadingViewClosed(); }},
        {scanRefusedSheet,
         [screen](QWidget* window, const QVariant&) -> QDialog* {
             const LocalizationManager& strings = screen()->m_context.localization;
             auto* box = new QMessageBox(
                 QMessageBox::Warning, strings.localized(QStringLiteral("rom_root_away_title")),
                 screen()->m_state->scanRefusal().value_or(QString()), QMessageBox::NoButton, window);
             box->setObjectName(scanRefusedSheet);
             // The refusal is shown as written, so characters such as < in it are not read as
             // markup.
             box->setTextFormat(Qt::PlainText);
             box->addButton(strings.localized(QStringLiteral("ok")), QMessageBox::AcceptRole);
             AlertFit::fit(*box);
             return box;
         },
         [screen] { screen()->m_state->dismissScanRefusal(); }},
    };
}

void WelcomeScreen::orderTabs()
{
    // The ways on come first although the flags are built earlier. Buttons of the offers not shown
    // are hidden, and Tab passes over them.
    QList<QWidget*> chain{m_joypad, m_changeFolder, m_setupGuide, m_waitForRoot, m_chooseOtherRoot};
    for (SupportedLanguage language : Language::allCases())
        chain.append(m_flags.value(Language::rawValue(language)));
    chain.append(m_mute);
    // Each call links two neighbours, so the pairs must run from front to back: first to second,
    // then second to third.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void WelcomeScreen::focusOffer()
{
    // A hidden screen leaves the window's focus where it is.
    const WelcomeState::Offer offer = m_state->offer();
    // refresh() comes here on every change. Without the remembered offer, each one would pull the
    // focus back from a flag or the mute switch the user had reached.
    if (m_focusedOffer == offer || !isVisible())
        return;
    // Stored only once the screen is visible, so an offer that changed while it was hidden still
    // gets its focus at a later refresh.
    m_focusedOffer = offer;
    switch (offer) {
    case WelcomeState::Offer::joypad:
        m_joypad->setFocus(Qt::OtherFocusReason);
        break;
    case WelcomeState::Offer::chooseFolder:
        m_changeFolder->setFocus(Qt::OtherFocusReason);
        break;
    case WelcomeState::Offer::waitForRoot:
        m_waitForRoot->setFocus(Qt::OtherFocusReason);
        break;
    }
}

void WelcomeScreen::appear()
{
    m_state->appear();
    // Forgetting the offer makes the refresh below set the focus again even if the offer is the
    // same as on the last visit. It comes after the state's appear(), in case that already caused
    // a refresh.
    m_focusedOffer.reset();
    refresh();
}

void WelcomeScreen::disappear()
{
    m_state->disappear();
}

void WelcomeScreen::fadeContent(bool out)
{
    // refresh() passes the wanted state every time; only a change of it starts an animation.
    if (out == m_faded)
        return;
    m_faded = out;
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(AnimationScale::scaled(300));
    // This is the veil's opacity, the reverse of the content's: 1.0 hides the content, 0.0 shows
    // it.
    const double end = out ? 1.0 : 0.0;
    fade->setStartValue(m_veil->opacity());
    fade->setEndValue(end);
    connect(fade, &QVariantAnimation::valueChanged, m_veil,
            [veil = m_veil](const QVariant& opacity) { veil->setOpacity(opacity.toDouble()); });
    // A fade of no length (animations off) reports no value: it ends where it was going.
    connect(fade, &QAbstractAnimation::finished, m_veil, [veil = m_veil, end] { veil->setOpacity(end); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Set at once and not at the end of the fade, so a button that is fading out can no longer be
    // clicked.
    m_scroll->setAttribute(Qt::WA_TransparentForMouseEvents, out);
}

void WelcomeScreen::refresh()
{
    const LocalizationManager& strings = m_context.localization;
    const QString current = Language::rawValue(strings.currentLanguage());
    for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it) {
        const bool chosen = it.key() == current;
        QFont font = it.value()->font();
        // The chosen flag is a tenth larger, 21 times 1.1 being 23.1, and the others are dimmed to
        // 0.4.
        font.setPointSizeF(chosen ? 23.1 : 21);
        it.value()->setFont(font);
        it.value()->setOpacity(chosen ? 1.0 : 0.4);
    }
    // Without music playing there is nothing to mute, so the switch disappears.
    m_mute->setVisible(m_state->musicPlaying());
    m_mute->setIcon(Icons::symbol(m_state->isMusicMuted() ? QStringLiteral("speaker.slash.fill")
                                                          : QStringLiteral("speaker.wave.2.fill"),
                                  white(0.6)));
    m_subtitle->setText(strings.localized(QStringLiteral("welcome_subtitle")));
    for (int i = 0; i < m_blocks.size(); ++i)
        m_blocks[i]->setText(strings.localized(QStringLiteral("welcome_block%1").arg(i + 1)));
    m_joystickInstruction->setText(strings.localized(QStringLiteral("welcome_joystick_instruction")));
    const WelcomeState::Offer offer = m_state->offer();
    m_joystickInstruction->setVisible(offer == WelcomeState::Offer::joypad);
    // Its picture read again only when the language changes it.
    if (const QString pad = m_state->padImageName(); pad != m_joypadImage) {
        m_joypadImage = pad;
        m_joypad->setIcon(QIcon(image(pad)));
    }
    m_joypad->setVisible(offer == WelcomeState::Offer::joypad);
    // The joypad, these actions and the root-away panel each test for a different offer, so no two
    // of them show at once.
    m_folderActions->setVisible(offer == WelcomeState::Offer::chooseFolder);
    m_changeFolder->setText(strings.localized(QStringLiteral("change_rom_folder")));
    m_setupGuide->setText(strings.localized(QStringLiteral("setup_guide")));
    m_rootAway->setVisible(offer == WelcomeState::Offer::waitForRoot);
    m_rootAwayTitle->setText(strings.localized(QStringLiteral("rom_root_away_title")));
    if (offer == WelcomeState::Offer::waitForRoot) {
        // The text must be set before the minimum height is worked out, as the height is measured
        // from it: a longer path may wrap to one more line.
        m_rootAwayText->setText(
            strings.localized(QStringLiteral("rom_root_away_message"), {m_state->romRootPath()}));
        // Every line of the wrapped text, however short the window.
        m_rootAwayText->setMinimumHeight(m_rootAwayText->heightForWidth(m_rootAwayText->width()));
    }
    m_waitForRoot->setText(strings.localized(QStringLiteral("rom_root_away_wait")));
    m_chooseOtherRoot->setText(strings.localized(QStringLiteral("rom_root_away_choose")));
    m_rootStillAway->setText(strings.localized(QStringLiteral("rom_root_away_still")));
    m_rootStillAway->setVisible(m_state->rootStillAway());
    m_madeWithLove->setText(strings.localized(QStringLiteral("made_with_love")));
    m_setupHint->setText(strings.localized(QStringLiteral("welcome_setup_hint")));
    fadeContent(m_state->isFadingOut());
    // Has to follow the visibility changes above, because a button that is still hidden cannot
    // take the focus.
    focusOffer();

    const bool scanning = m_context.library.isScanningInProgress();
    m_countingText->setText(strings.localized(QStringLiteral("rom_counting_in_progress")));
    m_countingPanel->setVisible(m_state->isCountingROMs());
    // Counting wins: if the library reports a scan while the ROMs are being counted, only the
    // counting panel shows.
    m_scanningPanel->setVisible(scanning && !m_state->isCountingROMs());
    ProgressReadout::show(m_state->realScanProgress(), *m_scanningBar, *m_scanningPercent);
    m_scanningText->setText(m_state->scanPanelText());
    m_dim->setVisible(m_state->isCountingROMs() || scanning);
    m_noticeText->setText(strings.localized(QStringLiteral("no_games_found")));
    m_notice->setVisible(m_state->showNoGamesFound());
    // With no layout to size it, the notice must be fitted to its new text before it is centred.
    // In a window of 850 by 750, a notice of 300 by 60 lands at 275, 640, which leaves 50 below
    // it.
    m_notice->adjustSize();
    m_notice->move((width() - m_notice->width()) / 2, height() - m_notice->height() - 50);
    m_notice->raise();

    // Counts a waiting alert as well as an open one; otherwise each refresh before it opens would
    // queue another.
    const bool refusalThere =
        m_presenter.current() == scanRefusedSheet || m_presenter.queued().contains(scanRefusedSheet);
    if (m_state->scanRefusal() && !refusalThere)
        m_presenter.present(scanRefusedSheet);

    // The scan sheet is matched to the state in both directions, opened when wanted and dismissed
    // when not, while the refusal alert above is only ever opened from here.
    const bool sheetWanted = m_state->showLoadingView();
    const bool sheetThere = m_presenter.current() == scanSheet || m_presenter.queued().contains(scanSheet);
    if (sheetWanted && !sheetThere)
        m_presenter.present(scanSheet);
    else if (!sheetWanted && sheetThere)
        m_presenter.dismiss(scanSheet);
}

void WelcomeScreen::keyPressEvent(QKeyEvent* event)
{
    // Return reaches the page when the focused button leaves it unhandled. Whatever
    // pressFocusedButton() declines goes on to the base class.
    if (!pressFocusedButton(this, event))
        RoutedPage::keyPressEvent(event);
}

void WelcomeScreen::resizeEvent(QResizeEvent* event)
{
    RoutedPage::resizeEvent(event);
    // These three have no layout and would keep their old size after a resize.
    m_scroll->setGeometry(rect());
    m_veil->setGeometry(rect());
    m_dim->setGeometry(rect());
    // The greeting keeps to 650 points and the hint to 550, centred.
    const int blockSide = std::max(0, (width() - 40 - 650) / 2);
    // At the minimum width of 850 the sides are (850 - 40 - 650) / 2 = 80 for the greeting and 130
    // for the hint. The lower limit of 0 keeps a narrower width from giving negative margins.
    m_blocksLayout->setContentsMargins(blockSide, 0, blockSide, 0);
    const int hintSide = std::max(0, (width() - 40 - 550) / 2);
    m_setupHint->setContentsMargins(hintSide, 0, hintSide, 0);
    // The same placing as in refresh(), repeated because a resize does not run that.
    m_notice->move((width() - m_notice->width()) / 2, height() - m_notice->height() - 50);
}

void WelcomeScreen::paintEvent(QPaintEvent*)
{
    // Drawn once per size and copied after: each frame of the fade and of the joypad's spring
    // repaints the whole screen, and the gradient with its scanlines took much of such a frame.
    const qreal ratio = devicePixelRatioF();
    // Redrawn when there is no picture yet, when the size differs, or when the pixel ratio does,
    // as after a move to another display.
    if (m_backdrop.isNull() || m_backdrop.deviceIndependentSize() != QSizeF(size()) ||
        m_backdrop.devicePixelRatio() != ratio) {
        m_backdrop = QPixmap(size() * ratio);
        // Must be set before the painter starts: at a ratio of 2 a screen of 850 by 750 gets a
        // pixmap of 1700 by 1500, while the drawing below still counts in 850 by 750.
        m_backdrop.setDevicePixelRatio(ratio);
        QPainter painter(&m_backdrop);
        QLinearGradient background(0, 0, 0, height());
        background.setColorAt(0, Qt::black);
        background.setColorAt(1, QColor::fromRgbF(0.07f, 0.07f, 0.1f));
        painter.fillRect(rect(), background);
        // Scanlines: a faint line every third pixel.
        QColor line = white(0.06);
        // At a height of 750 this draws 250 lines, from y = 0 to y = 747.
        for (int y = 0; y < height(); y += 3)
            painter.fillRect(0, y, width(), 1, line);
    }
    // The screen paints before its children, so the veil finds the pixmap already up to date in
    // the same pass.
    QPainter(this).drawPixmap(0, 0, m_backdrop);
}
