#pragma once

#include "core/ConsoleType.h"
#include "ui/input/NavigationKeys.h"

#include <QList>
#include <QScrollArea>

#include <array>
#include <optional>

class ConsoleLogoButton;
class QStyle;
class QVBoxLayout;

// The frontend's scrolling column of system tiles. It shows the systems and the choice it is
// given and asks for a new choice when a tile is clicked; it tracks the tile under the pointer
// and hands its navigation keys on.
class ConsoleListSidebar : public QScrollArea {
    Q_OBJECT
  public:
    static constexpr int sidebarWidth = 240;

    explicit ConsoleListSidebar(QWidget* parent = nullptr);

    // The widths the column lays its tiles out at in `style`: without the scroll bar and with it.
    static std::array<int, 2> tileWidths(const QStyle& style);

    void setConsoles(const QList<ConsoleType>& consoles);
    void setSelectedConsole(const std::optional<ConsoleType>& console);
    const std::optional<ConsoleType>& hoveredConsole() const { return m_hovered; }
    ConsoleLogoButton* tile(ConsoleType console) const;
    QList<ConsoleLogoButton*> tiles() const { return m_tiles; }
    // Where the keyboard goes in the column: the chosen system's tile, else the column.
    QWidget* keyboardStop();
    // Takes the keyboard (its stop) and shows that tile.
    void takeKeyboard();
    bool hasKeyboard() const;

  signals:
    void consoleChosen(ConsoleType console);
    // A navigation key was pressed in the column or on a tile.
    void keyMoved(const NavigationKeys::Move& move);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setHovered(const std::optional<ConsoleType>& console);
    bool takeKey(int key);
    void focusChosen();
    void showChosen();

    QVBoxLayout* m_column;
    QList<ConsoleLogoButton*> m_tiles;
    std::optional<ConsoleType> m_selected;
    std::optional<ConsoleType> m_hovered;
};
