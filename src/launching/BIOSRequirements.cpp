/*
 * Decides which BIOS files a system expects, finds them on disk and copies them to where the cores
 * look. A lower-cased system name picks a row of the system table; that gives the expected names,
 * the folders to search and the destination folder. findBIOSFile is the lookup shared by the
 * presence checks and the copy, so both agree on what counts as found. No state is kept: the
 * folders are worked out from the preferences at each call, so a changed shared saves path takes
 * effect at the next one.
 */
#include "launching/BIOSRequirements.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/ConsoleType.h"
#include "core/FileName.h"
#include "core/SystemTable.h"
#include "platform/RetroArchPaths.h"
#include "platform/SharedSavesFolder.h"
#include "platform/TemporaryName.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace BIOSRequirements {
namespace {

// The BIOS files of a system, from the system table.
QStringList biosOf(ConsoleType system)
{
    return SystemTable::of(system).bios;
}

// The lower-cased name contains one of the system's launch words or equals one of its names.
bool names(const QString& lowerName, ConsoleType system)
{
    // Both tests are case-sensitive, so callers must pass a name that is already lower-cased.
    const SystemEntry& e = SystemTable::of(system);
    return std::any_of(e.launchWords.cbegin(), e.launchWords.cend(),
                       [&](const QString& word) { return lowerName.contains(word); }) ||
           e.launchNames.contains(lowerName);
}

// The extra "cd" test is the counterpart of the one in isNeoGeoArcadeSystem, which refuses such
// names, so no name can pass both.
bool isNeoGeoCD(const QString& lowerName)
{
    return names(lowerName, ConsoleType::neogeocd) && lowerName.contains(QLatin1String("cd"));
}

bool isInsideBIOSFolder(const QString& folder)
{
    const QString bios = QDir::cleanPath(biosFolder());
    const QString cleaned = QDir::cleanPath(folder);
    // The added slash keeps sibling folders out: with "/saves/BIOS" as the BIOS folder,
    // "/saves/BIOS/dc" is inside and "/saves/BIOS2" is not.
    return cleaned == bios || cleaned.startsWith(bios + u'/');
}

// The child of parent named name, matched ignoring case as on a case-insensitive disk: the
// exact name when it exists, else the first variant in code-point order, else the exact name.
QString childIgnoringCase(const QString& parent, const QString& name, QDir::Filters kind)
{
    const QString exact = QDir::cleanPath(parent + u'/' + name);
    if (QFileInfo::exists(exact))
        return exact;
    QStringList variants = QDir(parent).entryList(kind | QDir::Hidden | QDir::NoDotAndDotDot);
    variants.removeIf([&](const QString& entry) { return entry.compare(name, Qt::CaseInsensitive) != 0; });
    if (variants.isEmpty())
        return exact;
    // Comparing as UCS-4 gives true code-point order; QString's own comparison goes by UTF-16
    // units, which puts characters above U+FFFF before some below it. The sort makes the choice
    // independent of the order the disk lists entries in.
    std::sort(variants.begin(), variants.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return QDir::cleanPath(parent + u'/' + variants.first());
}

// An entry at error level exactly as given (no level sign added).
void logErrorLine(const QString& text)
{
    // Writes through the category directly because the callers' texts already begin with their own
    // sign. Without noquote the text would be logged inside quotation marks.
    const QLoggingCategory& category = AppLog::core().category();
    if (category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical().noquote() << text;
}

// Copies to a temporary name, compares the sizes and only then renames onto the target, so the
// target is untouched until a full copy exists. Each failure after the copy has started removes
// the temporary file, and each failure sets the error text.
bool placeFile(const QString& source, const QString& target, const QString& destination,
               const FileOperations& operations, QString* error)
{
    // The destination lies in the shared folder: an unavailable share is never recreated here.
    if (!SharedSavesFolder::prepare(AppPrefs::sharedSavesPath())) {
        *error = SharedSavesFolder::notAvailableMessage(SharedSavesFolder::path(AppPrefs::sharedSavesPath()));
        return false;
    }
    if (!QDir().mkpath(destination)) {
        *error = QStringLiteral("could not create the folder");
        return false;
    }
    const qint64 size = QFileInfo(source).size();
    // The temporary file is in the destination folder itself, so the rename stays within one file
    // system and can replace the target in one step.
    const QString staging = TemporaryName::in(destination);
    if (!operations.copy(source, staging, error)) {
        // A failed copy may have left part of the file behind.
        QFile::remove(staging);
        return false;
    }
    const qint64 copied = QFileInfo(staging).size();
    // Catches a copy that reported success but came out short, for example 524000 bytes of a
    // 524288-byte source.
    if (copied != size) {
        QFile::remove(staging);
        *error = QStringLiteral("the copy has ") + QString::number(copied) +
                 QStringLiteral(" bytes instead of ") + QString::number(size);
        return false;
    }
    if (!operations.rename(staging, target, error)) {
        QFile::remove(staging);
        return false;
    }
    return true;
}

} // namespace

QString biosFolder()
{
    return SharedSavesFolder::path(AppPrefs::sharedSavesPath()) + QStringLiteral("/BIOS");
}

QString neoCDFolder()
{
    return biosFolder() + QStringLiteral("/neocd");
}

QString naomiFolder()
{
    return biosFolder() + QStringLiteral("/dc");
}

QString fbneoFolder()
{
    return biosFolder() + QStringLiteral("/fbneo");
}

bool isNeoGeoArcadeSystem(const QString& lowerName)
{
    return (names(lowerName, ConsoleType::arcade) || names(lowerName, ConsoleType::neogeo)) &&
           !lowerName.contains(QLatin1String("cd"));
}

// The order of the rows matters when a name fits several: one that fits both Amiga CD32 and Amiga
// gets the CD32 files, because that row is tested first.
QStringList expectedBIOSFileNames(const QString& system, const std::optional<QString>& romPath,
                                  const std::optional<QString>& corePath)
{
    const QString s = system.toLower();
    // Rows in order; the first that holds decides. A row names the system whose files it asks for.
    if (names(s, ConsoleType::naomi))
        return biosOf(ConsoleType::naomi);
    if (names(s, ConsoleType::amigacd32))
        return biosOf(ConsoleType::amigacd32);
    if (names(s, ConsoleType::saturn)) {
        // The text is looked for in the whole core path with its letter case. Without a core path
        // the Saturn files are asked for.
        if (corePath && corePath->contains(QLatin1String("yabause")))
            return {};
        return biosOf(ConsoleType::saturn);
    }
    if (isNeoGeoArcadeSystem(s))
        return biosOf(ConsoleType::neogeo);
    if (names(s, ConsoleType::famicom))
        return biosOf(ConsoleType::famicom);
    if (names(s, ConsoleType::amiga))
        return biosOf(ConsoleType::amiga);
    if (names(s, ConsoleType::psx))
        return biosOf(ConsoleType::psx);
    if (names(s, ConsoleType::segacd))
        return biosOf(ConsoleType::segacd);
    if (names(s, ConsoleType::pcengine)) {
        // Only CD games need the system card.
        static const QStringList discExtensions{QStringLiteral("chd"), QStringLiteral("cue"),
                                                QStringLiteral("bin"), QStringLiteral("iso")};
        // "Game.CUE" asks for the system card, "Game.pce" does not, and neither does a call
        // without a ROM path.
        if (romPath && discExtensions.contains(FileName::lowerExtension(*romPath)))
            return biosOf(ConsoleType::pcenginecd);
        return {};
    }
    if (names(s, ConsoleType::threedo))
        return biosOf(ConsoleType::threedo);
    return {};
}

QStringList biosSystemDirectories()
{
    return {biosFolder(), RetroArchPaths::systemDir(), RetroArchPaths::flatpakSystemDir()};
}

// Folder order is search order: the copy takes a file from the first folder that has it. For Neo
// Geo arcade sets RetroArch's own system folders are not searched, and the ROM root's folder is
// included only when a ROM root is set.
QStringList biosLocations(const QString& system)
{
    const QString s = system.toLower();
    if (isNeoGeoArcadeSystem(s)) {
        QStringList folders;
        if (const auto romRoot = AppPrefs::romRootPath())
            folders.append(childIgnoringCase(*romRoot, QStringLiteral("NeoGeo"), QDir::Dirs));
        folders << fbneoFolder() << biosFolder();
        return folders;
    }
    if (isNeoGeoCD(s))
        return {neoCDFolder()};
    if (names(s, ConsoleType::naomi)) {
        QStringList folders;
        // Each of the three system folders gives its "dc" subfolder and then itself, six entries
        // in all, so a file in "dc" wins over one beside it.
        for (const QString& folder : biosSystemDirectories())
            folders << folder + QStringLiteral("/dc") << folder;
        return folders;
    }
    return biosSystemDirectories();
}

// Neo Geo arcade files go to the BIOS folder itself, not to its "fbneo" subfolder; biosLocations
// lists both, so they are found again afterwards.
QString biosImportDestination(const QString& system)
{
    const QString s = system.toLower();
    if (isNeoGeoCD(s))
        return neoCDFolder();
    if (names(s, ConsoleType::naomi))
        return naomiFolder();
    return biosFolder();
}

bool isPlausibleBIOSFile(const QString& path)
{
    // A folder is never a BIOS file, whatever size the file system gives it.
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && info.size() > 1023;
}

std::optional<QString> findBIOSFile(const QString& name, const QString& folder)
{
    const QString exact = folder + u'/' + name;
    if (isPlausibleBIOSFile(exact))
        return exact;
    // Here a file whose name differs in letter case counts as missing, since the cores would not
    // find it either.
    if (isInsideBIOSFolder(folder))
        return std::nullopt;
    QStringList variants = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // The exact name is dropped from the variants because it has just been tested and was not
    // plausible.
    variants.removeIf(
        [&](const QString& entry) { return entry == name || entry.compare(name, Qt::CaseInsensitive) != 0; });
    std::sort(variants.begin(), variants.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    // A variant that is too small does not end the search: if "SCPH5501.BIN" has 512 bytes and
    // "Scph5501.bin" has 524288, the first is tried first and rejected, and the second is
    // returned.
    for (const QString& variant : variants) {
        const QString path = folder + u'/' + variant;
        if (isPlausibleBIOSFile(path))
            return path;
    }
    return std::nullopt;
}

bool hasNeoCDBIOS()
{
    // Subfolders are searched as well, but links to folders are not followed. A missing folder
    // simply yields no files, so the result is false.
    QDirIterator it(neoCDFolder(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString extension = FileName::lowerExtension(path);
        if ((extension == QLatin1String("bin") || extension == QLatin1String("rom")) &&
            isPlausibleBIOSFile(path))
            return true;
    }
    return false;
}

bool needsAllBIOSFiles(const QString& system)
{
    return names(system.toLower(), ConsoleType::amigacd32);
}

bool hasAllBIOSFiles(const QStringList& names, const QStringList& folders)
{
    // Each name may be found in a different folder. With names but no folders the result is false.
    return std::all_of(names.begin(), names.end(), [&](const QString& name) {
        return std::any_of(folders.begin(), folders.end(),
                           [&](const QString& folder) { return findBIOSFile(name, folder).has_value(); });
    });
}

bool hasAnyBIOSFile(const QStringList& names, const QStringList& folders)
{
    // Without this a system that needs no files would fall through the loops and be reported as
    // lacking its BIOS.
    if (names.isEmpty())
        return true;
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            if (findBIOSFile(name, folder))
                return true;
        }
    }
    return false;
}

// The two functions are given by position, copy first and rename second, in the order the struct
// declares them.
FileOperations defaultFileOperations()
{
    return {
        [](const QString& from, const QString& to, QString* error) {
            // QFile::copy refuses to overwrite, so the destination name must be free; placeFile
            // therefore passes a temporary one.
            QFile source(from);
            if (source.copy(to))
                return true;
            *error = source.errorString();
            return false;
        },
        [](const QString& from, const QString& to, QString* error) {
            std::error_code code;
            // Unlike QFile::rename, this replaces an existing target, which is needed when a file
            // too small to be plausible is already there. With the error code argument a failure
            // is returned rather than thrown.
            std::filesystem::rename(QFile::encodeName(from).toStdString(),
                                    QFile::encodeName(to).toStdString(), code);
            if (!code)
                return true;
            *error = QString::fromLocal8Bit(code.message());
            return false;
        },
    };
}

void copyBIOSIntoRetroArchSystemDirectory(const QStringList& names, const QStringList& folders,
                                          const QString& system, const FileOperations& operations)
{
    if (names.isEmpty())
        return;
    const QString destination = biosImportDestination(system);
    for (const QString& name : names) {
        // The target carries the expected name whatever the source is called, so "SCPH5501.BIN"
        // found elsewhere is placed as "scph5501.bin".
        const QString target = destination + u'/' + name;
        if (isPlausibleBIOSFile(target))
            continue;
        for (const QString& folder : folders) {
            const auto candidate = findBIOSFile(name, folder);
            // Passing over the target's own path keeps a file from being copied onto itself; the
            // next folder is tried instead.
            if (!candidate || QDir::cleanPath(*candidate) == QDir::cleanPath(target))
                continue;
            QString error;
            if (placeFile(*candidate, target, destination, operations, &error))
                AppLog::core().info(QStringLiteral("📦 [RA Launch] Copied BIOS ") + name +
                                    QStringLiteral(" into RetroArch system directory"));
            else
                logErrorLine(QStringLiteral("⚠️ [RA Launch] Could not copy BIOS ") + name +
                             QStringLiteral(" into ") + destination + QStringLiteral(": ") + error);
            // Only the first folder that has the file is used. After a failed copy the other
            // folders are not tried, and the loop goes on with the next name.
            break;
        }
    }
}

} // namespace BIOSRequirements
