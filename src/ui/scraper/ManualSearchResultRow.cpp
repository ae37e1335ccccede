/*
 * Lays out one search result as a card and turns a left click on it into the selected signal. The
 * game is read only during construction, and facts it lacks get no widgets. After that just two
 * flags change the row: hovering alters the check mark and the painted background, while disabling
 * alters the opacity, the cursor and the response to clicks. The two are independent, so a
 * disabled row still reacts to hovering.
 */
#include "ui/scraper/ManualSearchResultRow.h"

#include "ui/Icons.h"
#include "ui/PlainLabel.h"
#include "ui/TextContrast.h"
#include "ui/scraper/ManualSearchRules.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// The index counts from zero and goes unchanged into the object name, while the badge shows it
// plus one: index 0 gives manualSearchResult0 with the number 1.
ManualSearchResultRow::ManualSearchResultRow(const SSGame& game, int index, QWidget* parent)
    : QFrame(parent), m_dim(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("manualSearchResult%1").arg(index));
    setToolTip(QStringLiteral("Select this game"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    m_dim->setOpacity(0.5);
    // The effect is installed once and left switched off, which draws the row unchanged;
    // setRowDisabled only toggles it. The widget owns it from setGraphicsEffect on.
    m_dim->setEnabled(false);
    setGraphicsEffect(m_dim);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto* badge = new QLabel(QString::number(index + 1));
    badge->setObjectName(QStringLiteral("manualSearchResultNumber"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(30, 30);
    const QColor accent = palette().color(QPalette::Highlight);
    // A radius of 15 on a 30 by 30 label makes the badge a full circle, so size and radius must
    // change together.
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 15px; font-weight: bold;")
                             .arg(accent.name(), TextContrast::textOn(accent).name()));
    layout->addWidget(badge, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    QLabel* name = plainLabel(ManualSearchRules::name(game), 1.1, true, false);
    name->setObjectName(QStringLiteral("manualSearchResultName"));
    name->setWordWrap(true);
    nameLine->addWidget(name, 1);
    if (const std::optional<QString> year = ManualSearchRules::year(game)) {
        QLabel* shown = plainLabel(QStringLiteral("(") + *year + QStringLiteral(")"), 1.0, false, true);
        shown->setObjectName(QStringLiteral("manualSearchResultYear"));
        nameLine->addWidget(shown, 0, Qt::AlignTop);
    }
    column->addLayout(nameLine);

    const std::optional<QString> developer = ManualSearchRules::developer(game);
    const std::optional<QString> genres = ManualSearchRules::genres(game);
    // The line is built only if it has something to show; an empty one would still cost the
    // column's spacing.
    if (developer || genres) {
        auto* facts = new QHBoxLayout;
        facts->setSpacing(8);
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        if (developer) {
            facts->addWidget(Icons::label(QStringLiteral("person.fill"), secondary, 12));
            QLabel* text = plainLabel(*developer, 0.85, false, true);
            text->setObjectName(QStringLiteral("manualSearchResultDeveloper"));
            facts->addWidget(text);
        }
        if (genres) {
            facts->addWidget(Icons::label(QStringLiteral("tag.fill"), secondary, 12));
            QLabel* text = plainLabel(*genres, 0.85, false, true);
            text->setObjectName(QStringLiteral("manualSearchResultGenres"));
            facts->addWidget(text);
        }
        // Pushes the facts to the left instead of spreading them over the row.
        facts->addStretch(1);
        column->addLayout(facts);
    }
    if (const std::optional<QString> synopsis = ManualSearchRules::synopsis(game)) {
        QLabel* text = plainLabel(*synopsis, 0.85, false, true);
        text->setObjectName(QStringLiteral("manualSearchResultSynopsis"));
        // A wrapped label grows with its text, hence the limit on its height: at a line spacing of
        // 15 pixels it is 30, and longer text is cut off.
        text->setWordWrap(true);
        // Two lines at most.
        text->setMaximumHeight(2 * text->fontMetrics().lineSpacing());
        column->addWidget(text);
    }
    layout->addLayout(column, 1);
    m_check = new QLabel;
    m_check->setFixedSize(20, 20);
    layout->addWidget(m_check, 0, Qt::AlignTop);
    // Draws the first check mark, so m_check has to exist by now.
    showHover();
}

// Does not use the widget's own enabled state, so the row goes on receiving mouse events and
// filters the clicks itself.
void ManualSearchResultRow::setRowDisabled(bool disabled)
{
    if (m_disabled == disabled)
        return;
    m_disabled = disabled;
    m_dim->setEnabled(disabled);
    setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void ManualSearchResultRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    showHover();
    QFrame::enterEvent(event);
}

void ManualSearchResultRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    showHover();
    QFrame::leaveEvent(event);
}

void ManualSearchResultRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A release is delivered to where the press began, even if the pointer has since left. Testing
    // the position lets the user drag off the row to abandon a click.
    if (!m_disabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit selected();
    // The row is still used after the signal, so whoever handles the selection must not delete it
    // directly.
    QFrame::mouseReleaseEvent(event);
}

void ManualSearchResultRow::showHover()
{
    QColor green(0x34, 0xc7, 0x59);
    // The mark is always present, but at 30 percent opacity until the pointer is over the row.
    if (!m_hovered)
        green.setAlphaF(0.3);
    // Rendering for the device pixel ratio keeps the symbol sharp on scaled displays.
    m_check->setPixmap(Icons::symbol(QStringLiteral("checkmark.circle.fill"), green)
                           .pixmap(QSize(20, 20), m_check->devicePixelRatioF()));
    // The background and outline drawn by paintEvent depend on the hover flag too, so the whole
    // row is repainted.
    update();
}

void ManualSearchResultRow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QPainterPath shape;
    // Half the pen width, because a pen is centred on its path. The 2 pixel hover outline needs an
    // inset of 1.0 and the 1 pixel one 0.5; with less, the outer part would be clipped at the
    // widget's edge.
    const qreal inset = m_hovered ? 1.0 : 0.5;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 10, 10);
    if (m_hovered) {
        QColor fill = accent;
        fill.setAlphaF(0.1);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(accent, 2));
    } else {
        QColor outline(Qt::gray);
        outline.setAlphaF(0.3);
        painter.setPen(QPen(outline, 1));
    }
    painter.drawPath(shape);
    // The painter must be finished before the base class paints, since only one painter may be
    // active on a widget at a time.
    painter.end();
    QFrame::paintEvent(event);
}
