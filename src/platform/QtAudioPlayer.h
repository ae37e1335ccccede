#pragma once

#include "platform/AudioPlayer.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QSoundEffect;

// The sounds through QtMultimedia: the loop in a media player, effects as sound effects.
class QtAudioPlayer : public AudioPlayer {
  public:
    QtAudioPlayer();
    ~QtAudioPlayer() override;

    void prepare() override;
    bool startLoop(const QString& resource, double volume) override;
    void setLoopVolume(double volume) override;
    void stopLoop() override;
    bool isLooping() const override { return m_player != nullptr; }
    void playEffect(const QString& resource, double volume) override;

  private:
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QSoundEffect> m_effect;
};
