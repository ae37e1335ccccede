#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QWidget;

// Keeps a button's drop-down menu, and the submenus it has then, inside the button's window:
// the menu opens next to the button, shifted as far as the window's edges ask.
class MenuInWindow : public QObject {
    Q_OBJECT
  public:
    static void keep(QMenu& menu, QWidget& anchor);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MenuInWindow(QMenu& menu, QWidget& anchor);

    QMenu& m_menu;
    QPointer<QWidget> m_anchor;
};
