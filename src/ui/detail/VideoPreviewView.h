#pragma once

#include "ui/detail/VideoPreviewState.h"

#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The video section of the detail panel: its title over one of the faces of its state (a spinner
// while loading, the player's picture with a play and pause button, or "no video"), kept at 4:3
// within 380 by 285 and centred.
class VideoPreviewView : public QWidget {
    Q_OBJECT
  public:
    VideoPreviewView(GameInfoPanelState& panel, LocalizationManager& localization,
                     VideoPreviewState::Seams seams, QWidget* parent = nullptr);

    VideoPreviewState& state() { return *m_state; }
    // The play and pause button, while the video plays.
    QList<QWidget*> tabStops() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QWidget* makeLoadingFace();
    QWidget* makePlayingFace();
    QWidget* makeNoVideoFace();
    QSize faceSize(int width) const;
    void placeFaces();
    void showFace();
    void showPlayer(PreviewPlayer* player);
    void showPlaying(bool playing);
    void retranslate();
    void restyle();

    VideoPreviewState* m_state;
    QLabel* m_title = nullptr;
    QStackedWidget* m_faces = nullptr;
    QLabel* m_loadingText = nullptr;
    QVBoxLayout* m_screen = nullptr;
    QWidget* m_shownView = nullptr;
    QToolButton* m_playPause = nullptr;
    QLabel* m_noVideo = nullptr;
};
