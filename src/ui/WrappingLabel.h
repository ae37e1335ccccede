#pragma once

#include <QWidget>

class QTextLayout;

// Plain text over as many lines as its width needs: broken between words, and inside a word too
// long for a line, so it is never wider than its box and never cut. Line breaks in the text
// start new lines.
class WrappingLabel : public QWidget {
    Q_OBJECT
  public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Lays `layout` out in lines of `width`; the height they take.
    qreal layOut(QTextLayout& layout, qreal width) const;

    QString m_text;
    QString m_shown; // its line breaks as the layout takes them
};
