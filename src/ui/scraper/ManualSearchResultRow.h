#pragma once

#include "scraper/SSGame.h"

#include <QFrame>

class QGraphicsOpacityEffect;
class QLabel;

// One result of a manual search: its number, name and year, developer and genres, synopsis and a
// check mark. Clicking it selects it; while disabled it is drawn at half opacity and ignores clicks.
class ManualSearchResultRow : public QFrame {
    Q_OBJECT
  public:
    ManualSearchResultRow(const SSGame& game, int index, QWidget* parent = nullptr);

    void setRowDisabled(bool disabled);
    bool isRowDisabled() const { return m_disabled; }
    bool isHovered() const { return m_hovered; }

  signals:
    void selected();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void showHover();

    bool m_disabled = false;
    bool m_hovered = false;
    QLabel* m_check;
    QGraphicsOpacityEffect* m_dim;
};
