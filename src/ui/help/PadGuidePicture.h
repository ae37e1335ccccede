#pragma once

#include <QIcon>
#include <QWidget>

#include <memory>

class QSvgRenderer;

// A controller guide's picture from the bundled images, scaled to fit with its proportions
// kept, in a rounded frame with a soft shadow. A name the bundle lacks shows the "photo" symbol.
class PadGuidePicture : public QWidget {
    Q_OBJECT
  public:
    explicit PadGuidePicture(QWidget* parent = nullptr);
    ~PadGuidePicture() override;

    void setImageName(const QString& name);
    QString imageName() const { return m_name; }
    // Whether the "photo" symbol stands in for a missing picture.
    bool showsFallback() const { return !m_renderer; }

    // Where the picture is drawn inside the widget.
    QRectF pictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_name;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QIcon m_fallback;
};
