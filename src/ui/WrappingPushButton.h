#pragma once

#include <QPushButton>

class QTextLayout;

// A push button whose text goes onto more lines beside its icon when the button is narrower than
// the text, so a long translation never widens the column that holds it.
class WrappingPushButton : public QPushButton {
    Q_OBJECT
  public:
    explicit WrappingPushButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The room beside the icon the text has in a button `width` wide.
    int textWidth(int width) const;
    // The button's size around contents of `contents`.
    QSize around(QSize contents) const;
    int iconRoom() const;
};
