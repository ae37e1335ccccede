#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// One group of the settings form: a header, a framed box of rows, and a footer under the box
// (hidden while it has no text).
class SettingsSectionFrame : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsSectionFrame(QWidget* parent = nullptr);

    void setHeader(const QString& text);
    void setFooter(const QString& text);
    QVBoxLayout* rows() const { return m_rows; }
    QLabel* header() const { return m_header; }
    QLabel* footer() const { return m_footer; }

  private:
    QLabel* m_header;
    QVBoxLayout* m_rows;
    QLabel* m_footer;
};
