#pragma once

#include "platform/AudioPlayer.h"

#include <QList>
#include <QString>

// Records what would have been played; `playable` false makes every sound fail.
class FakeAudioPlayer : public AudioPlayer {
  public:
    struct Sound {
        QString resource;
        double volume;
    };

    bool playable = true;
    QList<Sound> loopsStarted;
    QList<double> loopVolumes; // every volume the loop was set to after its start
    QList<Sound> effects;
    int loopsStopped = 0;

    bool startLoop(const QString& resource, double volume) override
    {
        if (!playable)
            return false;
        loopsStarted.append({resource, volume});
        m_looping = true;
        return true;
    }
    void setLoopVolume(double volume) override { loopVolumes.append(volume); }
    void stopLoop() override
    {
        if (m_looping)
            ++loopsStopped;
        m_looping = false;
    }
    bool isLooping() const override { return m_looping; }
    void playEffect(const QString& resource, double volume) override
    {
        if (playable)
            effects.append({resource, volume});
    }

  private:
    bool m_looping = false;
};
