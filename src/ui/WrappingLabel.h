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

    // Lays `layout` out in `font` in lines of `width`, breaking inside a word that does not fit;
    // the height the lines take and the width of the widest.
    static QSizeF layOutLines(QTextLayout& layout, const QFont& font, qreal width);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString m_text;
    QString m_shown; // its line breaks as the layout takes them
};
