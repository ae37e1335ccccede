#pragma once

#include "platform/DownloadSlot.h"
#include "platform/LocalFileSystem.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Installs the libretro slang shader pack into RetroArch's shader folder, one top-level entry at a
// time through the staged installer, and points RetroArch and a few cores at its CRT presets.
class ShaderPackInstaller {
  public:
    ShaderPackInstaller() = delete;

    // The pack's path on the build server.
    static inline const QString packPath = QStringLiteral("/assets/frontend/shaders_slang.zip");

    // The pack download in flight; the RetroArch installer's cancel stops it through this slot.
    static inline DownloadSlot currentDownloadTask;

    // Downloads, unpacks and installs the pack, then writes the preset settings. `downloadProgress`
    // gets the download's fraction; `onInstalling` is called once, when the download is done and
    // before anything is unpacked. Runs on the GUI thread (the unpacking and copying on a worker).
    // Throws DownloadError unchanged (a cancel included) and ShaderPackError; temporary items are
    // removed on every way out. Entries of the shader folder that the pack does not hold stay.
    static QCoro::Task<> installShaderPack(std::function<void(double)> downloadProgress,
                                           std::function<void()> onInstalling,
                                           FileSystem& files = LocalFileSystem::shared());

    // The path of the first file the walk below `folder` meets whose name is exactly
    // `name` + "." + `extension` (letter case included); nullopt when there is none.
    static std::optional<QString> findFirstFile(const QString& name, const QString& extension,
                                                const QString& folder);
};
