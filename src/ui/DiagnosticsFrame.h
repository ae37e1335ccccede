#pragma once

#include <QSize>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The frame of a diagnostics sheet: a fixed size; a column 20 points in from every edge, 14 points
// between its items; a header row of the symbol in the accent colour, the bold title, a flexible
// space and the prominent close button that dismisses the sheet; then a divider. The sheet's
// content goes below, into layout().
class DiagnosticsFrame {
  public:
    // Lays the frame out in `dialog`; the title and the button are named `<name>Title` and
    // `<name>Close`.
    DiagnosticsFrame(QDialog& dialog, QSize size, const QString& symbol, const QString& name);

    QVBoxLayout* layout() const { return m_layout; }
    // The title, which is the window's title too, and the button's text.
    void setTexts(const QString& title, const QString& close);

  private:
    QDialog& m_dialog;
    QVBoxLayout* m_layout;
    QLabel* m_title;
    QPushButton* m_close;
};
