#include "ui/browser/ConsoleListSidebar.h"

#include "ui/RetiredWidgets.h"
#include "ui/browser/ConsoleLogoButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The column's room on each side of its tiles.
constexpr int columnSideMargin = 8;

// The column under the tiles: the control background at half strength, in the palette of the
// moment so it follows the appearance.
class TileColumn : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor background = palette().color(QPalette::Base);
        background.setAlphaF(0.5);
        QPainter(this).fillRect(rect(), background);
    }
};

} // namespace

ConsoleListSidebar::ConsoleListSidebar(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("consoleListSidebar"));
    setFixedWidth(sidebarWidth);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new TileColumn;
    column->setObjectName(QStringLiteral("consoleColumn"));
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(columnSideMargin, 12, columnSideMargin, 12);
    m_column->setSpacing(12);
    m_column->addStretch(1);
    setWidget(column);
}

std::array<int, 2> ConsoleListSidebar::tileWidths(const QStyle& style)
{
    const int full = sidebarWidth - 2 * columnSideMargin;
    return {full, full - style.pixelMetric(QStyle::PM_ScrollBarExtent)};
}

void ConsoleListSidebar::setConsoles(const QList<ConsoleType>& consoles)
{
    const bool keyboard = hasKeyboard();
    m_hovered.reset();
    RetiredWidgets::retireAll(m_tiles);
    for (ConsoleType console : consoles) {
        auto* tile = new ConsoleLogoButton(console);
        tile->setSelected(m_selected == console, false);
        connect(tile, &QAbstractButton::clicked, this, [this, console] { emit consoleChosen(console); });
        connect(tile, &ConsoleLogoButton::hoverChanged, this, [this, console](bool hovered) {
            setHovered(hovered ? std::optional<ConsoleType>(console) : std::nullopt);
        });
        tile->installEventFilter(this);
        m_column->insertWidget(m_column->count() - 1, tile);
        // Listed before it shows: a tile shown under the pointer reports the hover at once.
        m_tiles.append(tile);
        // Shown now, not in the next turn as the layout would: the keyboard goes back to the
        // chosen tile at once instead of being nowhere for that turn.
        tile->show();
    }
    if (keyboard)
        focusChosen();
}

void ConsoleListSidebar::setSelectedConsole(const std::optional<ConsoleType>& console)
{
    const bool keyboard = hasKeyboard();
    // The first choice, as the page comes on screen, shows at once; a change of choice eases.
    const bool animated = m_selected.has_value();
    m_selected = console;
    for (ConsoleLogoButton* tile : std::as_const(m_tiles))
        tile->setSelected(console == tile->console(), animated);
    // The keyboard stays on the chosen tile, so a tile's own keys act on the choice.
    if (keyboard)
        focusChosen();
}

void ConsoleListSidebar::takeKeyboard()
{
    focusChosen();
    showChosen();
}

QWidget* ConsoleListSidebar::keyboardStop()
{
    if (ConsoleLogoButton* chosen = m_selected ? tile(*m_selected) : nullptr)
        return chosen;
    return this;
}

void ConsoleListSidebar::focusChosen()
{
    keyboardStop()->setFocus(Qt::OtherFocusReason);
}

void ConsoleListSidebar::showChosen()
{
    if (ConsoleLogoButton* chosen = m_selected ? tile(*m_selected) : nullptr)
        ensureWidgetVisible(chosen);
}

bool ConsoleListSidebar::hasKeyboard() const
{
    const QWidget* focused = window()->focusWidget();
    return focused && (focused == this || isAncestorOf(focused));
}

void ConsoleListSidebar::keyPressEvent(QKeyEvent* event)
{
    if (!takeKey(event->key()))
        QScrollArea::keyPressEvent(event);
}

bool ConsoleListSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_tiles.contains(qobject_cast<ConsoleLogoButton*>(watched)) &&
        takeKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QScrollArea::eventFilter(watched, event);
}

bool ConsoleListSidebar::takeKey(int key)
{
    const NavigationKeys::Move move = NavigationKeys::systemList(key);
    if (move.kind == NavigationKeys::Move::Kind::none)
        return false;
    emit keyMoved(move);
    showChosen();
    return true;
}

ConsoleLogoButton* ConsoleListSidebar::tile(ConsoleType console) const
{
    for (ConsoleLogoButton* tile : m_tiles)
        if (tile->console() == console)
            return tile;
    return nullptr;
}

void ConsoleListSidebar::setHovered(const std::optional<ConsoleType>& console)
{
    m_hovered = console;
    for (ConsoleLogoButton* tile : std::as_const(m_tiles))
        tile->setHovered(console == tile->console());
}
