#pragma once

#include "platform/CancelToken.h"
#include "platform/DownloadSlot.h"

#include <QCoroTask>
#include <QString>
#include <QSysInfo>

#include <functional>
#include <optional>
#include <stdexcept>

// Installs or updates the RetroArch that Zorvane runs: the newest stable Linux build from the build
// server, an AppImage inside a .7z archive, unpacked into an AppDir that is checked and swapped into
// place through the staged installer. Then RetroArch's base settings and the shader pack. Nothing
// downloaded is ever run to check it.
class RetroArchInstaller {
  public:
    RetroArchInstaller() = delete;

    // A progress report of an install, in the order a successful install sends them.
    struct Stage {
        enum class Kind {
            resolving,          // looking up the newest stable version
            downloading,        // the RetroArch archive, with a fraction
            mounting,           // unpacking the archive and the AppImage inside it
            installing,         // staging the AppDir beside the installed one
            verifying,          // checking the staged copy; the swap follows
            configuring,        // writing the base settings
            downloadingShaders, // the shader pack, with a fraction
            installingShaders,
            finished,
        };
        Kind kind;
        double fraction = 0;

        static Stage of(Kind kind) { return {kind, 0}; }
        static Stage downloading(double fraction) { return {Kind::downloading, fraction}; }
        static Stage downloadingShaders(double fraction) { return {Kind::downloadingShaders, fraction}; }
    };

    // A failed install step. what() is the message shown to the user, in UTF-8.
    class InstallError : public std::runtime_error {
      public:
        explicit InstallError(const QString& message) : std::runtime_error(message.toStdString()) {}
        QString message() const { return QString::fromUtf8(what()); }
    };

    // An unpacked RetroArch that fails its check. what() is the message, in UTF-8.
    class VerificationError : public std::runtime_error {
      public:
        explicit VerificationError(const QString& message) : std::runtime_error(message.toStdString()) {}
        QString message() const { return QString::fromUtf8(what()); }
    };

    static inline const QString fallbackVersion = QStringLiteral("1.22.2");
    // The build server's listing of stable releases.
    static inline const QString stableIndexPath = QStringLiteral("/stable/");

    // The archive download in flight, so that cancel() can stop it.
    static inline DownloadSlot currentDownloadTask;

    // The archive's path on the build server for a version and an architecture folder.
    static QString downloadPath(const QString& version, const QString& architecture);

    // Installs the newest stable RetroArch. `progress` is called on the GUI thread. Stops with
    // TaskCancelled at its checks once `cancel` is cancelled, and with the download's cancelled error
    // after cancel(). Throws InstallError, VerificationError, DownloadError and SafeInstallError; a
    // failed shader pack is logged only. Temporary items are removed on every way out.
    static QCoro::Task<> install(std::function<void(Stage)> progress, CancelToken cancel = {},
                                 QString cpuArchitecture = QSysInfo::currentCpuArchitecture());

    // Stops the RetroArch download and the shader pack download in flight, if any.
    static void cancel();

    // The newest stable version the build server lists; the fallback version (with a warning) when
    // the listing cannot be had or is not a 2xx answer. Never throws.
    static QCoro::Task<QString> resolveLatestStableVersion();
    // The highest "x.y.z" in a listing (the first of equal ones); nullopt when there is none.
    static std::optional<QString> highestVersionIn(const QString& listing);
    // -1, 0 or 1 as `a` is below, equal to or above `b`, number by number ("1.22" equals "1.22.0").
    static int compareVersions(const QString& a, const QString& b);

    // Checks an AppDir: its .desktop file names RetroArch, usr/bin/retroarch is an x86-64 ELF
    // executable, and AppRun is one too, a link inside the AppDir to one, or a "#!" script.
    // Throws VerificationError.
    static void verifyAppDir(const QString& appDir);
};
