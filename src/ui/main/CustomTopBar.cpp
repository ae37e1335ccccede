/*
 * Builds the row of buttons and the logo and keeps them in step with a TopBarState that the bar
 * owns. Clicks and the find shortcut go to that state, which answers with signals: faceChanged
 * leads to refresh(), and the two popover signals open or hide a popover. The widgets are made
 * once in the constructor; refresh() and showLogo() run again for whatever depends on the face or
 * the palette.
 */
#include "ui/main/CustomTopBar.h"

#include "ui/Appearance.h"
#include "ui/Icons.h"
#include "ui/LogoContrast.h"
#include "ui/main/AISearchPopover.h"
#include "ui/main/LibrarySearchPopover.h"
#include "ui/main/TopBarState.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>

#include <climits>

namespace {

constexpr int symbolSize = 20; // title 3

QToolButton* symbolButton(const QString& objectName)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(symbolSize, symbolSize));
    // Tab reaches it; a click leaves the keyboard with the systems and games.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

// The state is a child of the bar, so it goes when the bar goes. The buttons and the logo start
// without a parent and get one from the layouts they are added to.
CustomTopBar::CustomTopBar(MainWindowState& window, Preferences& preferences,
                           LocalizationManager& localization, QWidget* parent)
    : QWidget(parent), m_state(new TopBarState(window, preferences, localization, this))
{
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(barHeight);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 0, 0);

    m_back = symbolButton(QStringLiteral("topBarBack"));
    layout->addWidget(m_back);
    // This stretch and the one after the logo share the free width equally, so the logo stands
    // midway between its neighbours and shifts when the frontend buttons are hidden.
    layout->addStretch(1);
    m_logo = new QLabel;
    m_logo->setObjectName(QStringLiteral("topBarLogo"));
    layout->addWidget(m_logo);
    layout->addStretch(1);

    // One container holds the three buttons, so refresh() hides or shows them with a single call.
    m_frontendButtons = new QWidget;
    auto* buttons = new QHBoxLayout(m_frontendButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_surprise = symbolButton(QStringLiteral("topBarSurpriseMe"));
    buttons->addWidget(m_surprise);
    buttons->addSpacing(8);
    m_search = symbolButton(QStringLiteral("topBarSearch"));
    buttons->addWidget(m_search);
    buttons->addSpacing(12);
    m_aiSearch = symbolButton(QStringLiteral("topBarAISearch"));
    m_aiSearch->setToolTip(TopBarState::aiSearchTitle);
    buttons->addWidget(m_aiSearch);
    buttons->addSpacing(12);
    layout->addWidget(m_frontendButtons);

    // Ctrl+F anywhere in the window, while the search button shows.
    auto* find = new QAction(m_search);
    find->setObjectName(QStringLiteral("findAction"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    m_search->addAction(find);
    connect(find, &QAction::triggered, m_state, &TopBarState::openSearchPopover);

    connect(m_back, &QToolButton::clicked, m_state, &TopBarState::goBack);
    connect(m_surprise, &QToolButton::clicked, m_state, &TopBarState::surpriseMe);
    connect(m_search, &QToolButton::clicked, m_state, &TopBarState::toggleSearchPopover);
    connect(m_aiSearch, &QToolButton::clicked, m_state, &TopBarState::toggleAISearchPopover);
    connect(m_state, &TopBarState::faceChanged, this, &CustomTopBar::refresh);
    // The popover follows the state, not the click. Showing goes through searchPopover(), which
    // makes it if needed, and the visibility test keeps an open one from popping up twice. Hiding
    // tests the bare pointer, so closing never makes a popover.
    connect(m_state, &TopBarState::searchPopoverChanged, this, [this](bool showing) {
        if (showing && !searchPopover()->isVisible())
            m_searchPopover->popUp(m_search);
        else if (!showing && m_searchPopover)
            m_searchPopover->hide();
    });
    connect(m_state, &TopBarState::aiSearchPopoverChanged, this, [this](bool showing) {
        if (showing && !aiSearchPopover()->isVisible())
            m_aiSearchPopover->popUp(m_aiSearch);
        else if (!showing && m_aiSearchPopover)
            m_aiSearchPopover->hide();
    });

    // Set once here, since refresh() changes only the tooltips of these two buttons.
    m_back->setIcon(Icons::symbol(QStringLiteral("house.fill")));
    m_surprise->setIcon(Icons::symbol(QStringLiteral("dice.fill")));
    showLogo();
    refresh();
}

LibrarySearchPopover* CustomTopBar::searchPopover()
{
    if (!m_searchPopover)
        m_searchPopover = new LibrarySearchPopover(*m_state, this);
    return m_searchPopover;
}

AISearchPopover* CustomTopBar::aiSearchPopover()
{
    if (!m_aiSearchPopover)
        m_aiSearchPopover = new AISearchPopover(*m_state, this);
    return m_aiSearchPopover;
}

QList<QWidget*> CustomTopBar::tabStops() const
{
    // All four are listed, even while the frontend buttons are hidden.
    return {m_back, m_surprise, m_search, m_aiSearch};
}

// A palette change may arrive while the constructor is still running. m_aiSearch is the last
// widget made, so once it is set, everything the two calls touch exists.
void CustomTopBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The active wand follows the accent colour, the logo the window's lightness (once the bar is made).
    if (event->type() == QEvent::PaletteChange && m_aiSearch) {
        showLogo();
        refresh();
    }
}

void CustomTopBar::showLogo()
{
    const qreal ratio = devicePixelRatioF();
    // Drawn at the bar's size, without an image plugin or a scaling of the drawing's own size.
    QSvgRenderer drawing(QStringLiteral(":/Images/logorettangolare.svg"));
    if (!drawing.isValid())
        return;
    // INT_MAX leaves the width free, so the height decides: at a ratio of 2 it is 24 * 2 = 48
    // pixels, and a drawing of 200 by 50 would become 192 by 48.
    QImage logo(drawing.defaultSize().scaled(QSize(INT_MAX, qRound(logoHeight * ratio)), Qt::KeepAspectRatio),
                QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show through wherever the drawing paints
    // nothing.
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    drawing.render(&painter);
    // The painter must let go of the image before it is replaced or converted below.
    painter.end();
    // Its white lettering is drawn in the window's text colour on a light window.
    if (!Appearance::isDark(palette()))
        logo = LogoContrast::inked(logo, palette().color(QPalette::WindowText));
    QPixmap picture = QPixmap::fromImage(logo);
    // Makes 48 pixels count as 24 logical ones at a ratio of 2; without it the label would show
    // the logo twice as tall.
    picture.setDevicePixelRatio(ratio);
    m_logo->setPixmap(picture);
}

// Applies the whole face each time, so it can be called at any moment after construction and needs
// no record of what changed.
void CustomTopBar::refresh()
{
    const TopBarState::Face& face = m_state->face();
    m_back->setToolTip(face.backTooltip);
    m_frontendButtons->setVisible(face.showsFrontendButtons);
    m_surprise->setToolTip(face.surpriseTooltip);
    m_search->setToolTip(face.searchTooltip);
    m_search->setIcon(Icons::symbol(QStringLiteral("magnifyingglass"),
                                    face.isSearchActive ? palette().color(QPalette::Highlight) : QColor()));
    m_aiSearch->setIcon(Icons::symbol(
        face.wandSymbol, face.isAISearchActive ? palette().color(QPalette::Highlight) : QColor()));
}
