#pragma once

#include <QStyledItemDelegate>

class LocalizationManager;
struct GameDownloadProgress;

// Draws one game of a run: status icon, title, status text, media icons, failed media, error, the
// hint and the "Search Manually" button of a game the service did not identify. A row is as high
// as what it shows; texts from the service are drawn as plain text.
class ScrapeProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit ScrapeProgressDelegate(const LocalizationManager& localization, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The button's place inside a row's rectangle.
    QRect searchButtonRect(const QRect& row, const QFont& font) const;
    // The height of the entry's row at the given width.
    int rowHeight(const GameDownloadProgress& entry, const QFont& font, int width) const;
    // Turns the spinners of running rows one step.
    void advanceSpinners() { m_step = (m_step + 1) % 12; }

  signals:
    void searchManuallyClicked(int row);

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    // Draws the row (measures only without a painter); returns the height of its text.
    int layOut(QPainter* painter, const QStyleOptionViewItem& option,
               const GameDownloadProgress& entry) const;

    const LocalizationManager& m_localization;
    int m_step = 0;
};
