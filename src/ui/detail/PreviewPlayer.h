#pragma once

#include <QObject>
#include <QString>

class QWidget;

// One preview player: a file, muted playback, and the picture it shows. The player reports on
// its own time whether the file can be played (`statusChanged`); until then it is loading.
class PreviewPlayer : public QObject {
    Q_OBJECT
  public:
    enum class Status { loading, ready, failed };

    using QObject::QObject;

    // Opens `path`; an empty path stops the player and lets go of the file it had.
    virtual void setSource(const QString& path) = 0;
    virtual QString source() const = 0;
    virtual Status status() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isMuted() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // The widget that draws the picture; none for a player without one. The player deletes it.
    virtual QWidget* view() = 0;

  signals:
    void statusChanged(PreviewPlayer::Status status);
    void playingChanged(bool playing);
};
