#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// The keyboard focus drawn as a ring in the accent colour (the palette's highlight) on the focused
// widget of every window, once the focus came from the keyboard or the program rather than a click.
// Installed on the application; a widget that marks its focus itself opts out, with its children.
class FocusRing : public QObject {
    Q_OBJECT
  public:
    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;

    static void leaveTo(QWidget* widget);
    // The ring's lines from its outer edge in: a band in the accent colour, then a white and a black
    // line (the one that reads better on the accent first), so that one of them stands out on any
    // fill, the accent's own included.
    static QList<QColor> lines(const QColor& accent);
    // The widget the ring is drawn on, if any.
    QWidget* ringed() const { return m_focus; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow(QWidget* focus);
    void paintRing(QWidget* surface) const;

    QPointer<QWidget> m_focus;
    QPointer<QWidget> m_surface;
    bool m_byKeyboard = true;
    bool m_painting = false;
};
