#pragma once

#include <QString>

// Plays the program's own sounds (resource paths such as ":/Sounds/insertcoin.wav"): one looping
// piece of music and one-off effects. A sound that cannot play (no file, no decoder, no audio
// device) is only logged.
class AudioPlayer {
  public:
    AudioPlayer() = default;
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;
    virtual ~AudioPlayer() = default;

    // Connects to the audio output ahead of the first sound, so that sound does not wait for it.
    virtual void prepare() {}
    // Starts the loop (replacing one that plays); false when it cannot be played.
    virtual bool startLoop(const QString& resource, double volume) = 0;
    virtual void setLoopVolume(double volume) = 0;
    virtual void stopLoop() = 0;
    virtual bool isLooping() const = 0;
    // Plays the sound once; a new effect replaces the one that plays.
    virtual void playEffect(const QString& resource, double volume) = 0;
};
