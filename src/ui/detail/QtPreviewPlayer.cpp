/*
 * Wraps a QMediaPlayer with muted audio and sends its frames to the view's video sink. Each
 * setSource goes back to loading; the media player's status and error signals then settle the
 * state through setStatus, which passes on one answer. The view is created without a parent, so it
 * can be placed in another widget; the guarded pointer notices if that widget deletes it first.
 */
#include "ui/detail/QtPreviewPlayer.h"

#include "ui/detail/VideoFrameView.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

QtPreviewPlayer::QtPreviewPlayer(QObject* parent)
    : PreviewPlayer(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this)),
      m_view(new VideoFrameView)
{
    m_output->setMuted(true);
    m_player->setAudioOutput(m_output);
    m_view->setObjectName(QStringLiteral("previewVideo"));
    m_player->setVideoSink(m_view->sink());
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
            setStatus(Status::ready);
        else if (status == QMediaPlayer::InvalidMedia)
            setStatus(Status::failed);
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            setStatus(Status::failed);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        emit playingChanged(state == QMediaPlayer::PlayingState);
    });
}

QtPreviewPlayer::~QtPreviewPlayer()
{
    // The sink belongs to the view, so playback stops and the sink is detached before the view is
    // deleted.
    m_player->stop();
    m_player->setVideoSink(nullptr);
    delete m_view.data();
}

void QtPreviewPlayer::setSource(const QString& path)
{
    m_source = path;
    // Set before the media player gets the file, so that an answer arriving during its setSource
    // finds the loading state and is not dropped.
    m_status = Status::loading;
    if (path.isEmpty()) {
        m_player->stop();
        return;
    }
    m_player->setSource(QUrl::fromLocalFile(path));
}

bool QtPreviewPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

bool QtPreviewPlayer::isMuted() const
{
    return m_output->isMuted();
}

void QtPreviewPlayer::play()
{
    m_player->play();
}

void QtPreviewPlayer::pause()
{
    m_player->pause();
}

QWidget* QtPreviewPlayer::view()
{
    return m_view.data();
}

void QtPreviewPlayer::setStatus(Status status)
{
    // Only the first answer about a file counts: later playback errors are not watched.
    if (m_status != Status::loading || m_source.isEmpty() || status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}
