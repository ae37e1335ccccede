#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// Asks a RetroArch executable which version it is ("--version") without blocking the caller: the
// program runs from an argument list, never through a shell, and is given a short time to answer.
// Answers are kept for the whole run (GUI thread) per path and modification time, so an unchanged
// executable runs once whichever probe asks.
class RetroArchVersionProbe : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds defaultTimeout{2000};

    explicit RetroArchVersionProbe(std::chrono::milliseconds timeout = defaultTimeout,
                                   QObject* parent = nullptr);

    // The probe the windows share (GUI thread).
    static RetroArchVersionProbe& shared();

    // The version of the RetroArch a launch would run (the candidates read now); nullopt when none
    // is found or it gives no version.
    QCoro::Task<std::optional<QString>> installedVersion();
    // The version the executable reports; nullopt when it is not a file, does not start, names no
    // version or does not answer in time.
    QCoro::Task<std::optional<QString>> version(QString executable);

    // "1.14.0" from "RetroArch: Frontend for libretro -- v1.14.0 -- b2ceb50 --".
    static std::optional<QString> parseVersion(const QString& output);

  private:
    std::chrono::milliseconds m_timeout;
};
