#pragma once

#include "platform/CancelToken.h"
#include "platform/DownloadSlot.h"

#include <QCoroTask>
#include <QString>
#include <QSysInfo>

#include <functional>
#include <stdexcept>

// Installs one libretro core into RetroArch's cores folder: the newest nightly build from the build
// server, unpacked, checked, and swapped in through the staged installer, which checks it once more
// in place.
class RetroArchCoreInstaller {
  public:
    RetroArchCoreInstaller() = delete;

    // A progress report of an install, in the order a successful install sends them.
    struct Stage {
        enum class Kind { downloading, extracting, installing, finished };
        Kind kind;
        double fraction = 0; // for downloading: the part of the archive received, 0 to 1

        static Stage downloading(double fraction) { return {Kind::downloading, fraction}; }
        static Stage extracting() { return {Kind::extracting}; }
        static Stage installing() { return {Kind::installing}; }
        static Stage finished() { return {Kind::finished}; }
    };

    // A failed install step of this installer. what() is the message shown to the user, in UTF-8.
    class InstallError : public std::runtime_error {
      public:
        explicit InstallError(const QString& message) : std::runtime_error(message.toStdString()) {}
        QString message() const { return QString::fromUtf8(what()); }
    };

    // The archive download in flight, so that cancel() can stop it.
    static inline DownloadSlot currentDownloadTask;

    // The archive's path on the build server.
    static QString downloadPath(const QString& architecture, const QString& coreFileName);

    // Downloads and installs the core file `coreFileName` ("<name>_libretro.so") and returns its
    // installed path. `progress` is called on the GUI thread. Stops with TaskCancelled at its checks
    // once `cancel` is cancelled, and with the download's cancelled error after cancel(). Throws
    // InstallError, DownloadError and SafeInstallError. Temporary items are removed on every way out;
    // the installed core changes only through a successful, verified swap.
    static QCoro::Task<QString> install(QString coreFileName, std::function<void(Stage)> progress,
                                        CancelToken cancel = {},
                                        QString cpuArchitecture = QSysInfo::currentCpuArchitecture());

    // Stops the archive download in flight, if any.
    static void cancel();
};
