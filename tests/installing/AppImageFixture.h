#pragma once

#include "support/ElfStub.h"
#include "support/FileTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// Builds small RetroArch AppDirs and AppImages for the installer tests: an ELF runtime stub with a
// squashfs image of the AppDir after it, as the real AppImage has. Nothing here is ever run.
namespace AppImageFixture {

enum class AppRun { linkToProgram, program, script, textFile, linkOutside };

struct AppDir {
    QString desktopName = QStringLiteral("RetroArch");
    AppRun appRun = AppRun::linkToProgram;
    ElfStub::Header program{.type = 3}; // a PIE program, as distributions build them
    bool programExecutable = true;
    bool desktopFileAsLink = false; // a root link into usr/share/applications, as AppDir tools make
    bool desktopFile = true;
};

inline void setMode(const QString& path, QFileDevice::Permissions permissions)
{
    QFile::setPermissions(path, permissions);
}

inline void write(const QString& folder, const AppDir& spec)
{
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther;
    const QString program = folder + QStringLiteral("/usr/bin/retroarch");
    FileTree::write(program, ElfStub::bytes(spec.program, 4096));
    if (spec.programExecutable)
        setMode(program, executable);

    if (spec.desktopFile) {
        const QByteArray desktop =
            "[Desktop Entry]\nType=Application\nName[de]=RetroArch\nName=" + spec.desktopName.toUtf8() +
            "\nExec=retroarch\n\n[Desktop Action x]\nName=RetroArch\n";
        if (spec.desktopFileAsLink) {
            FileTree::write(folder + QStringLiteral("/usr/share/applications/retroarch.desktop"), desktop);
            QFile::link(QStringLiteral("usr/share/applications/retroarch.desktop"),
                        folder + QStringLiteral("/retroarch.desktop"));
        } else {
            FileTree::write(folder + QStringLiteral("/retroarch.desktop"), desktop);
        }
    }

    const QString appRun = folder + QStringLiteral("/AppRun");
    switch (spec.appRun) {
    case AppRun::linkToProgram:
        QFile::link(QStringLiteral("usr/bin/retroarch"), appRun);
        break;
    case AppRun::program:
        FileTree::write(appRun, ElfStub::bytes({.type = 2}, 4096));
        setMode(appRun, executable);
        break;
    case AppRun::script:
        FileTree::write(appRun, "#!/bin/sh\nexec \"$APPDIR/usr/bin/retroarch\" \"$@\"\n");
        setMode(appRun, executable);
        break;
    case AppRun::textFile:
        FileTree::write(appRun, "exec retroarch\n");
        setMode(appRun, executable);
        break;
    case AppRun::linkOutside:
        QFile::link(QStringLiteral("/usr/bin/env"), appRun);
        break;
    }
}

// The AppImage of the folder: a runtime stub whose section headers end where the image begins.
// Empty when mksquashfs fails.
inline QByteArray pack(const QString& folder, const QString& scratchFile)
{
    QFile::remove(scratchFile);
    QProcess mksquashfs;
    mksquashfs.start(QStringLiteral("/usr/bin/mksquashfs"),
                     {folder, scratchFile, QStringLiteral("-noappend"), QStringLiteral("-quiet"),
                      QStringLiteral("-no-progress"), QStringLiteral("-all-root"),
                      QStringLiteral("-no-xattrs")});
    if (!mksquashfs.waitForFinished(60000) || mksquashfs.exitCode() != 0)
        return {};
    constexpr qint64 runtimeSize = 8192;
    return ElfStub::bytes({.type = 2, .headersEnd = runtimeSize}, runtimeSize) + FileTree::read(scratchFile);
}

} // namespace AppImageFixture
