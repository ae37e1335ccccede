#pragma once

#include "ui/detail/PreviewPlayer.h"

#include <optional>

// A preview player that plays nothing: it records its file and playback, and answers whether the
// file plays when the test says so (or at once, with `answerAtOnce`).
class FakePreviewPlayer : public PreviewPlayer {
    Q_OBJECT
  public:
    explicit FakePreviewPlayer(std::optional<Status> answerAtOnce = std::nullopt)
        : m_answerAtOnce(answerAtOnce)
    {
    }

    void setSource(const QString& path) override
    {
        m_source = path;
        m_status = path.isEmpty() ? Status::loading : m_answerAtOnce.value_or(Status::loading);
        if (path.isEmpty())
            setPlaying(false);
    }
    QString source() const override { return m_source; }
    Status status() const override { return m_status; }
    bool isPlaying() const override { return m_playing; }
    bool isMuted() const override { return true; }
    void play() override
    {
        ++plays;
        setPlaying(true);
    }
    void pause() override
    {
        ++pauses;
        setPlaying(false);
    }
    QWidget* view() override { return nullptr; }

    void answer(Status status)
    {
        m_status = status;
        emit statusChanged(status);
    }

    int plays = 0;
    int pauses = 0;

  private:
    void setPlaying(bool playing)
    {
        if (playing == m_playing)
            return;
        m_playing = playing;
        emit playingChanged(playing);
    }

    std::optional<Status> m_answerAtOnce;
    QString m_source;
    Status m_status = Status::loading;
    bool m_playing = false;
};
