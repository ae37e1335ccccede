/*
 * Plays one endless background loop and one short effect at a time through QtMultimedia. Both
 * first check that the sound file and an output device exist, and only log a warning otherwise.
 * The loop's player and output are created together in startLoop and dropped together in stopLoop,
 * so a null pointer means that no loop was started.
 */
#include "platform/QtAudioPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(audio, "com.zorvane.ui")

QUrl urlOf(const QString& resource)
{
    // Qt's media classes take URLs, so ":/a.wav" becomes "qrc:/a.wav"; other paths become file
    // URLs.
    return resource.startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + resource)
                                                    : QUrl::fromLocalFile(resource);
}

// Whether the sound can be played at all; says why not.
bool playable(const QString& resource)
{
    if (!QFile::exists(resource)) {
        qCWarning(audio).noquote() << "⚠️ No sound file" << resource;
        return false;
    }
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        qCWarning(audio).noquote() << "⚠️ No audio output device for" << resource;
        return false;
    }
    return true;
}

} // namespace

QtAudioPlayer::QtAudioPlayer() = default;
// Defined here, where the Qt types are complete: the header only declares them, and unique_ptr
// needs the full type to delete.
QtAudioPlayer::~QtAudioPlayer() = default;

void QtAudioPlayer::prepare()
{
    // The first look at the devices starts the media backend and its sound-server connection.
    QMediaDevices::defaultAudioOutput();
}

bool QtAudioPlayer::startLoop(const QString& resource, double volume)
{
    // The old loop ends even if the new one then cannot be played.
    stopLoop();
    if (!playable(resource))
        return false;
    m_output = std::make_unique<QAudioOutput>();
    m_output->setVolume(float(volume));
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    // Playback errors can arrive after true was returned, so the lambda keeps its own copy of the
    // path.
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(),
                     [resource](QMediaPlayer::Error, const QString& message) {
                         qCWarning(audio).noquote()
                             << "⚠️ Failed to play welcome background music:" << resource << message;
                     });
    m_player->setLoops(QMediaPlayer::Infinite);
    m_player->setSource(urlOf(resource));
    m_player->play();
    return true;
}

void QtAudioPlayer::setLoopVolume(double volume)
{
    if (m_output)
        m_output->setVolume(float(volume));
}

void QtAudioPlayer::stopLoop()
{
    if (m_player)
        m_player->stop();
    // The player goes before the output, to which it was given a plain pointer.
    m_player.reset();
    m_output.reset();
}

void QtAudioPlayer::playEffect(const QString& resource, double volume)
{
    if (!playable(resource))
        return;
    // Held in a member because the sound plays on after this call; a new effect destroys the
    // previous one and cuts it off.
    m_effect = std::make_unique<QSoundEffect>();
    m_effect->setSource(urlOf(resource));
    m_effect->setVolume(float(volume));
    m_effect->play();
}
