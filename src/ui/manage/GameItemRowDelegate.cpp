/*
 * Paints rows that are not being edited, answers clicks on their painted pencil and Delete, and
 * creates the editor widget for the others. `layout` is the common source of geometry for `paint`
 * and `editorEvent`, so a click lands on what was drawn. `displayHeight` adds up the same heights
 * for `sizeHint`, and the two must change together. The set of edited ids decides whether a row is
 * painted and how tall it is. Requests leave as signals, from painted rows and editors alike, so a
 * listener needn't know which of them sent one.
 */
#include "ui/manage/GameItemRowDelegate.h"

#include "core/LocalizationManager.h"
#include "ui/Icons.h"
#include "ui/ShownText.h"
#include "ui/TextContrast.h"
#include "ui/manage/GameItemRow.h"
#include "ui/manage/GameManagementModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

// Also the least height of the title line, so a small font can't cut off the pencil.
constexpr int pencilSize = 20;

// A 10 pt list font gives an 11.5 pt bold title.
QFont headlineFont(const QFont& font)
{
    QFont headline = font;
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    headline.setWeight(QFont::Bold);
    return headline;
}

QFont captionFont(const QFont& font)
{
    QFont caption = font;
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    return caption;
}

// Measuring and painting both use this font. Measuring with the regular weight would make the
// badge too narrow for its bold text.
QFont badgeFont(const QFont& font)
{
    QFont badge = captionFont(font);
    badge.setWeight(QFont::Bold);
    return badge;
}

// Leaves 12 pixels on the left and right and 6 above and below: a text of 40 by 16 gives a button
// of 64 by 28.
QSize buttonSize(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(text) + 24, metrics.height() + 12};
}

} // namespace

// The environment is handed on to the editors created later. The localization is kept by reference
// and must outlive the delegate.
GameItemRowDelegate::GameItemRowDelegate(GameItemRowState::Environment environment,
                                         const LocalizationManager& localization, QObject* parent)
    : QStyledItemDelegate(parent), m_env(std::move(environment)), m_localization(localization)
{
}

// The sum of what `layout` stacks up, plus the insets around the card. With a title of 20, a badge
// of 21 and a button of 28 that is 16 + 24 + 20 + 21 + 28 + 24 = 133.
int GameItemRowDelegate::displayHeight(const QFont& font) const
{
    const int title = std::max(QFontMetrics(headlineFont(font)).height(), pencilSize);
    const int badge = QFontMetrics(badgeFont(font)).height() + 8;
    const int buttons = buttonSize(m_localization.localized(QStringLiteral("delete")), font).height();
    return 2 * insetVertical + 2 * GameItemRow::padding + title + badge + buttons + 2 * GameItemRow::spacing;
}

// Works inwards from the row: 600 pixels of width leave a card of 568 and a content of 544.
// `QRect::right()` and `bottom()` name the last pixel inside, which explains the odd ones added
// below.
GameItemRowDelegate::Layout GameItemRowDelegate::layout(const QRect& row, const QFont& font,
                                                        const QModelIndex& index) const
{
    Layout parts;
    parts.card = row.adjusted(insetHorizontal, insetVertical, -insetHorizontal, -insetVertical);
    const QRect content = parts.card.adjusted(GameItemRow::padding, GameItemRow::padding,
                                              -GameItemRow::padding, -GameItemRow::padding);
    const int titleHeight = std::max(QFontMetrics(headlineFont(font)).height(), pencilSize);
    // With content from 0 to 99 the pencil spans 80 to 99, and it is centred on the title's
    // height.
    parts.pencil = QRect(content.right() - pencilSize + 1, content.top() + (titleHeight - pencilSize) / 2,
                         pencilSize, pencilSize);
    parts.title = QRect(content.left(), content.top(), content.width() - pencilSize - 8, titleHeight);
    const int infoTop = content.top() + titleHeight + GameItemRow::spacing;
    // Measured on the same `ShownText` form that `paint` draws, as the raw name could have another
    // width.
    const QFontMetrics badgeMetrics(badgeFont(font));
    const QString badge = ShownText::of(index.data(GameManagementModel::badgeRole).toString());
    // A long system name takes at most half the row.
    const int badgeWidth = std::min(badgeMetrics.horizontalAdvance(badge) + 16, content.width() / 2);
    parts.badge = QRect(content.left(), infoTop, badgeWidth, badgeMetrics.height() + 8);
    // Leaves 12 pixels after the badge: if the badge ends at pixel 49, the core starts at 62 and
    // runs to the content's right edge.
    parts.core = QRect(parts.badge.right() + 13, infoTop, content.right() - parts.badge.right() - 12,
                       parts.badge.height());
    const QSize button = buttonSize(m_localization.localized(QStringLiteral("delete")), font);
    parts.remove =
        QRect(QPoint(content.right() - button.width() + 1, parts.badge.bottom() + 1 + GameItemRow::spacing),
              button);
    return parts;
}

// Records the id and nothing more. Opening or closing the editor and laying the list out again is
// left to the caller.
void GameItemRowDelegate::setEditing(const QUuid& id, bool editing)
{
    if (editing)
        m_editing.insert(id);
    else
        m_editing.remove(id);
}

// Leaves the painter as it was found, since the view uses the same one for the rows that follow.
void GameItemRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    if (m_editing.contains(index.data(GameManagementModel::gameIDRole).toUuid()))
        return; // the editor covers the row
    const Layout parts = layout(option.rect, option.font, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(GameItemRow::cardColor(option.palette));
    painter->drawRoundedRect(QRectF(parts.card), GameItemRow::cornerRadius, GameItemRow::cornerRadius);

    const QFont headline = headlineFont(option.font);
    painter->setFont(headline);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(headline).elidedText(ShownText::of(index.data(Qt::DisplayRole).toString()),
                                                        Qt::ElideRight, parts.title.width()));
    Icons::symbol(QStringLiteral("pencil"), QColor(10, 122, 255)).paint(painter, parts.pencil);

    const bool cd = index.data(GameManagementModel::cdGameRole).toBool();
    painter->setPen(Qt::NoPen);
    painter->setBrush(GameItemRow::badgeColor(cd));
    painter->drawRoundedRect(QRectF(parts.badge), 6, 6);
    const QFont badgeType = badgeFont(option.font);
    const QFontMetrics badgeMetrics(badgeType);
    QString badge = ShownText::of(index.data(GameManagementModel::badgeRole).toString());
    // True when `layout` has cut the badge to half the content. With a content of 544 the badge is
    // 272 wide and its text gets 256, after 8 pixels of padding on both sides.
    if (badgeMetrics.horizontalAdvance(badge) + 16 > parts.badge.width())
        badge = badgeMetrics.elidedText(badge, Qt::ElideRight, parts.badge.width() - 16);
    painter->setFont(badgeType);
    painter->setPen(TextContrast::textOn(GameItemRow::badgeColor(cd)));
    painter->drawText(parts.badge, Qt::AlignCenter, badge);

    const QFont caption = captionFont(option.font);
    painter->setFont(caption);
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    const QString core = m_localization.localized(QStringLiteral("core_label")) + QStringLiteral(": ") +
                         index.data(GameManagementModel::coreRole).toString();
    painter->drawText(parts.core, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(caption).elidedText(core, Qt::ElideRight, parts.core.width()));
    // Restored before the button, so that the style starts from the view's painter settings and
    // not from the caption font and pen above.
    painter->restore();

    QStyleOptionButton button;
    button.rect = parts.remove;
    button.text = m_localization.localized(QStringLiteral("delete"));
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    button.fontMetrics = option.fontMetrics;
    button.palette = option.palette;
    button.palette.setColor(QPalette::ButtonText, GameItemRow::deleteColor());
    // The list's own style comes first, as it may differ from the application's.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

QSize GameItemRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Asked for every row as the list lays them out: no lookups for rows in display mode. No
    // width: the list makes each row as wide as its viewport, beside the vertical bar, where a
    // row's own width (the whole list's, say) would make it scroll sideways.
    if (m_editHeight > 0 && !m_editing.isEmpty() &&
        m_editing.contains(index.data(GameManagementModel::gameIDRole).toUuid()))
        return {0, m_editHeight + 2 * insetVertical};
    // The height is -1 until first measured, and is measured again when the font changes. The text
    // of Delete doesn't matter here, because the button's height depends on the font alone. The
    // stored value already includes the insets, unlike `m_editHeight`.
    if (m_displayHeight < 0 || option.font != m_displayFont) {
        m_displayFont = option.font;
        m_displayHeight = displayHeight(option.font);
    }
    return {0, m_displayHeight};
}

// Starts from the game as the environment knows it now, not from the model's row. If the game is
// gone, null is returned and there is no editor.
QWidget* GameItemRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const
{
    const std::optional<Game> game = m_env.current(index.data(GameManagementModel::gameIDRole).toUuid());
    if (!game)
        return nullptr;
    auto* row = new GameItemRow(*game, m_env, m_localization, parent);
    // The method is const, but passing the editor's signals on as the delegate's own needs a
    // non-const receiver.
    auto* self = const_cast<GameItemRowDelegate*>(this);
    connect(row, &GameItemRow::deleteRequested, self, &GameItemRowDelegate::deleteRequested);
    connect(row, &GameItemRow::editingEnded, self, &GameItemRowDelegate::editingEnded);
    // Edited rows share the tallest height seen so far: after editors of 150 and 170, one of 160
    // still gets 170. Until the first editor exists the value is 0, and `sizeHint` falls back to
    // the display height.
    m_editHeight = std::max(m_editHeight, row->sizeHint().height());
    return row;
}

void GameItemRowDelegate::setEditorData(QWidget*, const QModelIndex&) const {}

// Nothing is written through the model. The editor's own Save goes through its state to the
// environment.
void GameItemRowDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

// Gives the editor the place of the painted card. A row of 176 leaves 160 after the insets, which
// is the editor height `sizeHint` added them to.
void GameItemRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const
{
    editor->setGeometry(
        option.rect.adjusted(insetHorizontal, insetVertical, -insetHorizontal, -insetVertical));
}

// Acts on the release of the left button and returns true for a hit, which marks the event as
// handled. Other events and misses return false and go on to the view's normal handling.
bool GameItemRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QUuid id = index.data(GameManagementModel::gameIDRole).toUuid();
    const Layout parts = layout(option.rect, option.font, index);
    if (parts.pencil.contains(mouse->position().toPoint())) {
        emit editRequested(id);
        return true;
    }
    // Asks for the deletion and no more. The row stays until the model drops it.
    if (parts.remove.contains(mouse->position().toPoint())) {
        emit deleteRequested(id);
        return true;
    }
    return false;
}
