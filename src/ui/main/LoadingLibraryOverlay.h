#pragma once

#include <QWidget>

class LocalizationManager;
class QLabel;

// Covers its parent while the library is still loading: a dimmed layer with a spinner and
// "loading_library" on a rounded panel.
class LoadingLibraryOverlay : public QWidget {
    Q_OBJECT
  public:
    LoadingLibraryOverlay(LocalizationManager& localization, QWidget* parent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    LocalizationManager& m_localization;
    QLabel* m_text;
};
