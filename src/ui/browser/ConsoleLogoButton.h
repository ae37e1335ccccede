#pragma once

#include "core/ConsoleType.h"

#include <QAbstractButton>
#include <QFont>
#include <QImage>
#include <QStringList>
#include <QVariantAnimation>

#include <optional>

class TileNameFits;

// One system tile of the sidebar: 220 x 110, the system's logo made readable for the
// background, or without one the system's name in heavy type shrunk to fit; an accent border and shadow when
// selected, and a slight lift while the pointer is over an unselected tile. The sidebar owns the selected and
// hovered states; the tile reports pointer entry and exit.
class ConsoleLogoButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr QSize tileSize{220, 110};
    static constexpr qreal hoverScale = 1.02;
    static constexpr qreal namePointSize = 30;
    // The name is fitted to the tile less this on each side.
    static constexpr qreal namePadding = 12;

    // Names are fitted through `fits` (the program's shared ones when none is given).
    explicit ConsoleLogoButton(ConsoleType console, TileNameFits* fits = nullptr, QWidget* parent = nullptr);

    ConsoleType console() const { return m_console; }
    bool isSelected() const { return m_selected; }
    // Eases to the new state unless `animated` is false (a tile shown selected from the start).
    void setSelected(bool selected, bool animated = true);
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    // The scale the tile settles at.
    qreal scale() const { return m_hovered && !m_selected ? hoverScale : 1.0; }
    // What is drawn now: the changes of the hover (0.15 s) and of the selection (0.2 s) ease in
    // and out. `emphasis` runs from 0 (no border or shadow) to 1 (selected).
    qreal shownScale() const { return m_lift.currentValue().toReal(); }
    qreal emphasis() const { return m_emphasis.currentValue().toReal(); }

    // The name's type: heavy, 30 points, shrunk (down to half) until the text fits the width.
    static QFont nameFont(const QString& name, const QFont& base, qreal width);
    // The lines the name is drawn on in `font`: one when it fits the width, else its words
    // wrapped so that nothing is cut.
    static QStringList nameLines(const QString& name, const QFont& font, qreal width);
    // The type the name is drawn in now: none while it is still being fitted.
    std::optional<QFont> shownNameFont();
    // Asks `fits` for the type of the system's name on a tile laid out `widgetWidth` wide, before
    // any tile shows it: a tile of that width that shows it later finds it fitted.
    static void prepareName(ConsoleType console, TileNameFits& fits, int widgetWidth);

    // Where the tile is drawn: 220 x 110, narrower when the widget is, inset so that the whole
    // border and the lift stay inside the widget.
    QRectF tileRect() const;

    QSize sizeHint() const override;
    // Whether a logo was found (otherwise the name is drawn).
    bool showsLogo() const { return !m_logo.isNull(); }

  signals:
    void hoverChanged(bool hovered);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void loadLogo();
    static void animate(QVariantAnimation& animation, qreal to, int durationMs);

    ConsoleType m_console;
    TileNameFits& m_fits;
    QImage m_logo;
    bool m_selected = false;
    bool m_hovered = false;
    QVariantAnimation m_lift;
    QVariantAnimation m_emphasis;
};
