#pragma once

#include "installing/SafeInstallError.h"
#include "installing/StagedInstall.h"
#include "platform/LocalFileSystem.h"

#include <functional>

// The one transactional installer of files, folders and bundles: stage a copy beside the destination
// under a hidden name, set the current item aside under a second hidden name, move the new one in,
// verify, and put the old one back on any failure. Synchronous; holds no state; does not log.
namespace SafeInstaller {

// Checks the installed item at the given path; throws (any std::exception) when it is not good.
using Verification = std::function<void(const QString& installedPath)>;

// Copies `source` beside `destination` under a hidden staging name, after clearing leftovers of
// interrupted installs of the same destination. Throws SafeInstallError.
StagedInstall stage(const QString& source, const QString& destination,
                    FileSystem& files = LocalFileSystem::shared());

// Swaps the staged copy in and verifies it; on failure the previous item is put back where possible.
// The staging copy is gone afterwards on every path. Throws SafeInstallError.
void commit(const StagedInstall& staged, const Verification& verifyInstalled = {},
            FileSystem& files = LocalFileSystem::shared());

// Throws the staging copy away; errors are ignored.
void discard(const StagedInstall& staged, FileSystem& files = LocalFileSystem::shared());

// Resolves leftovers of interrupted installs of `destination`: a previous copy goes back into a
// missing destination at once; any other leftover is removed once older than the limit. Never fails.
void sweepOrphans(const QString& destination, qint64 olderThanSeconds,
                  FileSystem& files = LocalFileSystem::shared());

} // namespace SafeInstaller
