#pragma once

#include <QStyledItemDelegate>

class ThumbnailCache;

// A row of the game list, 120 points high: the game's own picture when one loads, else a card
// with its title on two lines at most; an accent outline and tint on the selected row.
class GameRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int pictureHeight = 120;
    static constexpr int rowSpacing = 12;

    explicit GameRowDelegate(ThumbnailCache& thumbnails, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The type a card's title is drawn in, from the list's font.
    static QFont titleFont(const QFont& listFont);
    // At most two lines of `text` within `width`, the second cut with an ellipsis.
    static QStringList titleLines(const QString& text, const QFont& font, qreal width);

  private:
    ThumbnailCache& m_thumbnails;
};
