#pragma once

#include <QFrame>

class QVBoxLayout;

// A card of the detail panel: a column (spacing 8, padding 12 by 10) on a faint grey rounded
// background.
class PanelCard : public QFrame {
  public:
    explicit PanelCard(QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* m_column;
};
