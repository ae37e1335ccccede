#include "installing/BIOSFileImporter.h"

#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "installing/SafeInstaller.h"
#include "launching/BIOSRequirements.h"
#include "platform/SharedSavesFolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace BIOSFileImporter {
namespace {

const QString verificationFailure =
    QStringLiteral("The download failed verification and was not installed: ");

bool isInside(const QString& path, const QString& folder)
{
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanFolder = QDir::cleanPath(folder);
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + u'/');
}

// The folder that receives the files, created when missing; the error text when it cannot be.
std::optional<QString> prepareDestination(const QString& destination, FileSystem& files)
{
    // An unmounted share is never recreated as an empty local folder that would hide its files.
    const QString shared = SharedSavesFolder::path(AppPrefs::sharedSavesPath());
    if (isInside(destination, shared) && !SharedSavesFolder::prepare(AppPrefs::sharedSavesPath()))
        return SharedSavesFolder::notAvailableMessage(shared);
    if (const FileResult<> made = files.createFolder(destination); !made.ok())
        return made.error().description();
    return std::nullopt;
}

// A picked link is installed as the file it points to: a link in the BIOS folder would break
// when its target moves or its volume goes away.
QString copySource(const QString& picked)
{
    const QFileInfo info(picked);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        return info.canonicalFilePath();
    return picked;
}

// Why the staged copy is no BIOS file, or nullopt when it is one. The launch counts only files
// above 1023 bytes, so a smaller one would be shown as imported and still refused at launch.
std::optional<QString> stagedCopyProblem(const QString& staging, const QString& pickedName)
{
    if (BIOSRequirements::isPlausibleBIOSFile(staging))
        return std::nullopt;
    const QFileInfo info(staging);
    if (!info.exists() || !info.isFile())
        return QStringLiteral("“") + pickedName + QStringLiteral("” could not be read as a file.");
    return QStringLiteral("“") + pickedName + QStringLiteral("” is too small to be a BIOS file (") +
           QString::number(info.size()) + QStringLiteral(" bytes; a BIOS file has at least 1024).");
}

// Installs one file; the failure's text when it did not get in.
std::optional<QString> install(const QString& picked, const QString& target, FileSystem& files)
{
    try {
        const StagedInstall staged = SafeInstaller::stage(copySource(picked), target, files);
        if (const auto problem = stagedCopyProblem(staged.staging, QFileInfo(picked).fileName())) {
            SafeInstaller::discard(staged, files);
            return verificationFailure + *problem;
        }
        SafeInstaller::commit(staged, {}, files);
    } catch (const SafeInstallError& error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace

Result importPickedFiles(const QStringList& pickedPaths, const QString& destination,
                         const QStringList& stillMissing, FileSystem& files)
{
    Result result;
    if (pickedPaths.isEmpty() || stillMissing.isEmpty())
        return result;
    if (const auto error = prepareDestination(destination, files)) {
        result.errorMessage = error;
        return result;
    }

    QStringList remaining = stillMissing;
    for (const QString& picked : pickedPaths) {
        const QString name = QFileInfo(picked).fileName();
        QString targetName;
        if (!remaining.isEmpty()) {
            // A missing name is taken for good, even when its file then fails, so that later
            // files of the batch are not filed under it.
            const auto sameName =
                std::find_if(remaining.begin(), remaining.end(), [&](const QString& missing) {
                    return missing.compare(name, Qt::CaseInsensitive) == 0;
                });
            targetName = sameName != remaining.end() ? *sameName : remaining.first();
            remaining.erase(sameName != remaining.end() ? sameName : remaining.begin());
        } else {
            targetName = name;
            if (files.exists(destination + u'/' + targetName, FileSystem::Links::noFollow))
                continue;
        }
        if (const auto error = install(picked, destination + u'/' + targetName, files))
            result.errorMessage = error;
        else
            result.filled.insert(targetName);
    }
    return result;
}

std::optional<Result> pickAndImport(OpenPanel& panel, const QString& destination,
                                    const QStringList& stillMissing)
{
    OpenPanel::Options options;
    options.prompt = localizedText(QStringLiteral("bios_import_pick_button"));
    options.allowsMultipleSelection = true;
    const auto picked = panel.chooseFiles(options);
    if (!picked)
        return std::nullopt;
    return importPickedFiles(*picked, destination, stillMissing);
}

} // namespace BIOSFileImporter
