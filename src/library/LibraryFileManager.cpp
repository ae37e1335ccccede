/*
 * Carries out single file operations with Qt and std::filesystem, handing the atomic write on to
 * LibraryJsonFile. A failure comes back as false, with the system's text put in `error` by the
 * operations that take one; a null `error` is accepted. The methods keep no state between calls,
 * so none depends on an earlier one.
 */
#include "library/LibraryFileManager.h"

#include "library/LibraryJsonFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

LibraryFileManager& LibraryFileManager::standard()
{
    static LibraryFileManager instance;
    return instance;
}

bool LibraryFileManager::exists(const QString& path)
{
    return QFileInfo::exists(path);
}

bool LibraryFileManager::read(const QString& path, QByteArray* data, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    QByteArray content = file.readAll();
    // readAll() returns an empty or shortened array when reading fails, so only the error state
    // tells that from a short file; `data` stays untouched on failure.
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return false;
    }
    if (data)
        *data = std::move(content);
    return true;
}

bool LibraryFileManager::writeAtomically(const QString& path, const QByteArray& data, QString* error)
{
    return LibraryJsonFile::writeAtomically(path, data, error);
}

bool LibraryFileManager::createFolder(const QString& path, QString* error)
{
    std::error_code code;
    const std::filesystem::path folder(path.toStdString());
    std::filesystem::create_directories(folder, code);
    // A path that is no folder counts as a failure even if create_directories reported none. The
    // second !code keeps an error set by is_directory itself from being overwritten.
    if (!code && !std::filesystem::is_directory(folder, code) && !code)
        code = std::make_error_code(std::errc::not_a_directory);
    if (code) {
        setError(error, QString::fromStdString(code.message()));
        return false;
    }
    return true;
}

bool LibraryFileManager::move(const QString& from, const QString& to, QString* error)
{
    // QFile::rename never replaces an existing destination.
    QFile file(from);
    if (!file.rename(to)) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool LibraryFileManager::remove(const QString& path)
{
    // isDir() follows symbolic links, so a link to a folder is refused too.
    return !QFileInfo(path).isDir() && QFile::remove(path);
}

QList<LibraryFileManager::Entry> LibraryFileManager::contents(const QString& folder)
{
    QList<Entry> entries;
    const QFileInfoList infos = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    entries.reserve(infos.size());
    for (const QFileInfo& info : infos) {
        const QDateTime modified = info.lastModified();
        // An entry whose time cannot be read is still listed, with `modified` empty instead of an
        // invalid QDateTime.
        entries.append({info.fileName(), info.filePath(),
                        modified.isValid() ? std::optional<QDateTime>(modified) : std::nullopt});
    }
    return entries;
}
