#pragma once

#include <QWidget>

// One line of plain text, cut at the tail with "…" when it is wider than the label. Only the
// start of a huge text is laid out.
class ElidedLabel : public QWidget {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // The text as drawn at the label's width now.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    QString m_line; // what is drawn of it: a bounded start on one line
};
