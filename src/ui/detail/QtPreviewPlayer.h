#pragma once

#include "ui/detail/PreviewPlayer.h"

#include <QPointer>

class QAudioOutput;
class QMediaPlayer;
class VideoFrameView;

// The preview through QtMultimedia: a media player, muted, whose frames its own view draws
// with the picture's aspect ratio. Loaded or buffered media is ready; invalid media or an
// error while loading is a failure. Later playback errors leave it ready.
class QtPreviewPlayer : public PreviewPlayer {
    Q_OBJECT
  public:
    explicit QtPreviewPlayer(QObject* parent = nullptr);
    ~QtPreviewPlayer() override;

    void setSource(const QString& path) override;
    QString source() const override { return m_source; }
    Status status() const override { return m_status; }
    bool isPlaying() const override;
    bool isMuted() const override;
    void play() override;
    void pause() override;
    QWidget* view() override;

  private:
    void setStatus(Status status);

    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    QPointer<VideoFrameView> m_view;
    QString m_source;
    Status m_status = Status::loading;
};
