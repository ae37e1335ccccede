/*
 * Writes the RetroArch overlay configs that are missing beside overlay images, and repairs
 * generated ones whose image name has spaces. generateMissingConfigs runs one pass: it resolves
 * the library root, opens the folders under "Overlay" as OverlayFolder objects, runs
 * repairSpacedReferences and then createMissingConfigs on each, and ends with
 * mirrorNeoGeoCDOverlays. OverlayFolder keeps its names in step with the changes a pass makes, so
 * a folder need not be listed again after each step. Disk changes go through FileOperations, and
 * generateMissingConfigsAsync puts the pass on a one-thread pool.
 */
#include "launching/OverlayCfgGenerator.h"

#include "core/AppLog.h"
#include "core/AppPrefs.h"
#include "core/FileName.h"
#include "core/SecurityScopedBookmarkManager.h"
#include "core/SystemTable.h"
#include "launching/OverlaySystemFolders.h"
#include "platform/LocalFileSystem.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <utility>

namespace OverlayCfgGenerator {
namespace {

// Sub-folders of "Overlay" in the order they are processed: the systems' overlay folders, each
// followed by its extra folders. A name with "/" is a path used as written; the others stand for
// every folder of that system, whatever its letter case or alias.
QStringList targetFolders()
{
    QStringList folders;
    for (const SystemEntry* system : SystemTable::inOrderOf(&SystemEntry::overlayOrder))
        folders << system->overlayFolder << system->overlayExtraFolders;
    return folders;
}

constexpr std::array<const char*, 4> imageExtensions{"png", "jpg", "jpeg", "bmp"};

const QString neoGeoFolder = QStringLiteral("SNK NeoGeo");
const QString placeholderMarker = QStringLiteral("inserire nome rom neogeocd");

// Anything above this cannot be a file the generator wrote (a template plus one file name).
constexpr qint64 maxGeneratedCfgSize = 64 * 1024;

const AppLogger& log()
{
    return AppLog::scanner();
}

QString overlayMessage(const QString& text)
{
    return QStringLiteral("🎨 [Overlay] ") + text;
}

// "MyGame.png" gives "MyGame.cfg", so images that differ only in their extension share one config.
QString cfgNameFor(const QString& imageName)
{
    return FileName::withoutExtension(imageName) + QStringLiteral(".cfg");
}

bool isImageName(const QString& name)
{
    const QString extension = FileName::lowerExtension(name);
    return std::any_of(imageExtensions.begin(), imageExtensions.end(),
                       [&](const char* known) { return extension == QLatin1String(known); });
}

// One name inside a folder: never a way out of it.
bool isPlainName(const QString& name)
{
    // Names read from a config or from the alias file are tested here before they are joined to a
    // folder path.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Every space separator lies in the basic plane, so code units can be tested one by one.
bool isBlankOrTab(QChar unit)
{
    return unit == QLatin1Char('\t') || unit.category() == QChar::Separator_Space;
}

// Unlike QString::trimmed this leaves a carriage return in place, so a config with CRLF line ends
// does not equal the template and is taken as edited.
QString trimmedOfBlanksAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isBlankOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Control and format characters and every kind of line break would break the one-line value.
QString withoutControlCharacters(const QString& name)
{
    QString kept;
    for (const char32_t codePoint : name.toUcs4()) {
        const QChar::Category category = QChar::category(codePoint);
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            continue;
        kept += QString::fromUcs4(&codePoint, 1);
    }
    return kept;
}

// Gives nullopt for a file over 65536 bytes, an unreadable one and one that is not valid UTF-8;
// repairSpacedReferences then leaves that config alone.
std::optional<QString> readUtf8(const QString& path)
{
    if (QFileInfo(path).size() > maxGeneratedCfgSize)
        return std::nullopt;
    const FileResult<QByteArray> bytes = LocalFileSystem::shared().readAll(path);
    if (!bytes.ok())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The stored path wins while it exists or when it equals the bookmark's; the bookmark's path
// serves when the stored one is unset or gone. Without a bookmark the stored path is returned
// unchecked, even when nothing exists there.
std::optional<QString> resolvedLibraryRoot()
{
    const std::optional<QString> stored = AppPrefs::romRootPath();
    const std::optional<QString> bookmarked =
        SecurityScopedBookmarkManager::resolveBookmark(SecurityScopedBookmarkManager::romRootBookmarkKey);
    if (!bookmarked)
        return stored;
    if (stored && (*stored == *bookmarked || QFileInfo::exists(*stored)))
        return stored;
    return bookmarked;
}

// One pass at a time: a second pass started meanwhile waits for the first instead of racing it
// over the same files.
QThreadPool& utilityPool()
{
    struct UtilityPool : QThreadPool {
        UtilityPool()
        {
            setMaxThreadCount(1);
            setThreadPriority(QThread::LowPriority);
        }
    };
    static UtilityPool pool;
    return pool;
}

// setToTitle leads from a set's short name, which is also its image's base name, to a title;
// cdNamesByTitle leads from that title to the base names of the configs to write.
struct NeoGeoAliases {
    QList<std::pair<QString, QString>> setToTitle;
    QHash<QString, QStringList> cdNamesByTitle;
};

// All or nothing: one value of the wrong type in either object gives nullopt, and the mirroring is
// then skipped as a whole.
std::optional<NeoGeoAliases> loadNeoGeoAliases(const QString& path)
{
    const FileResult<QByteArray> bytes = LocalFileSystem::readFileOrResource(path);
    if (!bytes.ok())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue sets = document.object().value(QLatin1String("aes_set_to_title"));
    const QJsonValue placeholders = document.object().value(QLatin1String("neogeo_cd_placeholders"));
    if (!sets.isObject() || !placeholders.isObject())
        return std::nullopt;

    NeoGeoAliases aliases;
    const QJsonObject setObject = sets.toObject();
    for (auto it = setObject.begin(); it != setObject.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        aliases.setToTitle.append({it.key(), it.value().toString()});
    }
    const QJsonObject placeholderObject = placeholders.toObject();
    for (auto it = placeholderObject.begin(); it != placeholderObject.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        QStringList names;
        for (const QJsonValue& name : it.value().toArray()) {
            if (!name.isString())
                return std::nullopt;
            names.append(name.toString());
        }
        aliases.cdNamesByTitle.insert(it.key(), names);
    }
    return aliases;
}

QByteArray templateBytes(const QString& imageName)
{
    return configTemplate(imageName).toUtf8();
}

// The listing of a folder that exists, in code-point order so every run handles names alike.
std::optional<OverlayFolder> openFolder(const QString& path, const FileOperations& files)
{
    std::optional<QList<FolderIndex::Entry>> listing = files.list(path);
    if (!listing) {
        log().warning(overlayMessage(QStringLiteral("Could not list ") + path));
        return std::nullopt;
    }
    std::sort(listing->begin(), listing->end(), [](const FolderIndex::Entry& a, const FolderIndex::Entry& b) {
        return FolderIndex::codePointLess(a.name, b.name);
    });
    return OverlayFolder(path, std::move(*listing));
}

} // namespace

// added and renamed touch only m_present; m_listing keeps the names as they were at the start,
// which lets the passes record changes while they loop over the listing.
OverlayFolder::OverlayFolder(QString path, QList<FolderIndex::Entry> listing)
    : m_path(std::move(path)), m_listing(std::move(listing))
{
    for (const FolderIndex::Entry& entry : m_listing)
        added(entry.name);
}

// Looks a name up ignoring case and gives the spelling that was registered. With "A.png" and
// "a.png" both present, an exact match is preferred; a search for "a.PNG" gives the one registered
// first, "A.png".
std::optional<QString> OverlayFolder::find(const QString& name) const
{
    if (!isPlainName(name))
        return std::nullopt;
    const auto present = m_present.constFind(name.toCaseFolded());
    // renamed can leave an empty list behind under the old name, which must count as absent.
    if (present == m_present.constEnd() || present->isEmpty())
        return std::nullopt;
    return present->contains(name) ? name : present->first();
}

void OverlayFolder::added(const QString& name)
{
    QStringList& names = m_present[name.toCaseFolded()];
    if (!names.contains(name))
        names.append(name);
}

void OverlayFolder::renamed(const QString& from, const QString& to)
{
    // Only the exact spelling is removed: another file whose name differs in letter case is still
    // there.
    m_present[from.toCaseFolded()].removeAll(from);
    added(to);
}

// move and writeAtomically return an error text, or nullopt for success, while copy and makePath
// return true for success, so callers test the two pairs the opposite way round.
FileOperations defaultFileOperations()
{
    FileOperations files;
    files.list = FolderIndex::listFolder;
    files.move = [](const QString& from, const QString& to) -> std::optional<QString> {
        // QFile refuses an existing destination instead of replacing it.
        QFile file(from);
        if (file.rename(to))
            return std::nullopt;
        return file.errorString();
    };
    files.writeAtomically = [](const QString& path, const QByteArray& bytes) -> std::optional<QString> {
        const FileResult<> written = LocalFileSystem::shared().writeAtomically(path, bytes);
        if (written.ok())
            return std::nullopt;
        return written.error().description();
    };
    files.copy = [](const QString& from, const QString& to) { return QFile::copy(from, to); };
    files.makePath = [](const QString& folder) { return QDir().mkpath(folder); };
    return files;
}

// The root is handed over as a function, not a value, so the preference and the bookmark are read
// when a pass starts and not when the environment is built.
Environment defaultEnvironment()
{
    Environment environment;
    environment.libraryRoot = resolvedLibraryRoot;
    environment.findSystemFolders = OverlaySystemFolders::find;
    environment.files = defaultFileOperations();
    return environment;
}

// The pool's lambda takes over the environment, so the pass does not depend on the caller keeping
// its own copy alive.
QCoro::Task<int> generateMissingConfigsAsync(Environment environment)
{
    // The future is made before the await: GCC destroys the temporaries of a co_await operand twice.
    const QFuture<int> pass = QtConcurrent::run(&utilityPool(), [environment = std::move(environment)] {
        return generateMissingConfigs(environment);
    });
    co_return co_await pass;
}

// Returns the number of configs repaired, created and mirrored; images renamed or copied along the
// way are not counted. An unset or empty root gives 0.
int generateMissingConfigs(const Environment& environment)
{
    const std::optional<QString> root = environment.libraryRoot();
    if (!root || root->isEmpty())
        return 0;
    const QString overlayRoot = QDir::cleanPath(*root + QStringLiteral("/Overlay"));

    int total = 0;
    for (const QString& name : targetFolders()) {
        QStringList folders;
        if (!name.contains(QLatin1Char('/')) && environment.findSystemFolders)
            folders = environment.findSystemFolders(overlayRoot, name);
        // With no matching folder found the name is used as written, and the directory test below
        // drops it when it is not there either.
        if (folders.isEmpty())
            folders = {name};
        for (const QString& folderName : folders) {
            const QString path = overlayRoot + QLatin1Char('/') + folderName;
            if (!QFileInfo(path).isDir())
                continue;
            std::optional<OverlayFolder> folder = openFolder(path, environment.files);
            if (!folder)
                continue;
            // Repair must go first. createMissingConfigs may rename an image too, and a config
            // with another base name that still refers to the old image name could then no longer
            // find it to be repaired.
            total += repairSpacedReferences(*folder, environment.files);
            total += createMissingConfigs(*folder, environment.files);
        }
    }
    total += mirrorNeoGeoCDOverlays(overlayRoot, environment.files, environment.neoGeoAliasesPath);

    if (total >= 1)
        log().info(overlayMessage(
            QStringLiteral("Missing-cfg scan complete: %1 file(s) created/repaired").arg(total)));
    return total;
}

// Writes a config for visible images that have none. added registers the config at once, so with
// "a.jpg" and "a.png" in the folder the first writes "a.cfg" and the second counts as configured.
// A failed write is logged and the loop goes on.
int createMissingConfigs(OverlayFolder& folder, const FileOperations& files)
{
    int written = 0;
    for (const FolderIndex::Entry& entry : folder.listing()) {
        if (entry.isDirectory || entry.name.startsWith(QLatin1Char('.')) || !isImageName(entry.name))
            continue;
        // Already configured, whatever its file says.
        if (folder.contains(cfgNameFor(entry.name)))
            continue;
        const std::optional<QString> image = spaceFreeImageName(entry.name, folder, files);
        if (!image)
            continue;
        const QString cfgName = cfgNameFor(*image);
        // Tested again because the image may have a new name: "My Game.png" had no "My Game.cfg",
        // but "MyGame.cfg" may exist.
        if (folder.contains(cfgName))
            continue;
        const QString cfgPath = folder.filePath(cfgName);
        if (const auto error = files.writeAtomically(cfgPath, templateBytes(*image))) {
            log().warning(
                overlayMessage(QStringLiteral("Failed to write ") + cfgPath + QStringLiteral(": ") + *error));
            continue;
        }
        folder.added(cfgName);
        ++written;
        log().info(overlayMessage(QStringLiteral("Generated ") + cfgName));
    }
    return written;
}

// Joins spaced image names in configs that match the template: when "My Game.cfg" refers to "My
// Game.png", the image becomes "MyGame.png" and the text is rewritten to match, while the config
// keeps its own file name.
int repairSpacedReferences(OverlayFolder& folder, const FileOperations& files)
{
    int repaired = 0;
    for (const FolderIndex::Entry& entry : folder.listing()) {
        if (entry.isDirectory || FileName::lowerExtension(entry.name) != QLatin1String("cfg"))
            continue;
        const QString cfgPath = folder.filePath(entry.name);
        const std::optional<QString> text = readUtf8(cfgPath);
        if (!text)
            continue;
        const std::optional<QString> reference = referencedImageName(*text);
        if (!reference || !reference->contains(QLatin1Char(' ')))
            continue;
        // Only a file exactly as the generator wrote it; anything edited belongs to the user.
        if (*text != configTemplate(*reference))
            continue;
        const std::optional<QString> image = folder.find(*reference);
        if (!image)
            continue;
        const QString joined = joinedName(*reference);
        // A stem made up wholly of spaces and hyphens, as in "- -.png", has no joined form and
        // comes back unchanged.
        if (joined == *reference)
            continue;
        if (folder.contains(joined)) {
            log().warning(overlayMessage(QStringLiteral("Could not repair ") + entry.name +
                                         QStringLiteral(": joined name collides with an existing file")));
            continue;
        }
        // The image moves before the config is rewritten, so a refused move leaves both as they
        // were.
        if (auto error = files.move(folder.filePath(*image), folder.filePath(joined))) {
            log().warning(overlayMessage(QStringLiteral("Failed to repair ") + cfgPath +
                                         QStringLiteral(": ") + *error));
            continue;
        }
        folder.renamed(*image, joined);
        if (auto error = files.writeAtomically(cfgPath, templateBytes(joined))) {
            log().warning(overlayMessage(QStringLiteral("Failed to repair ") + cfgPath +
                                         QStringLiteral(": ") + *error));
            continue;
        }
        ++repaired;
        log().info(
            overlayMessage(QStringLiteral("Repaired ") + entry.name + QStringLiteral(" -> ") + joined));
    }
    return repaired;
}

// Returns the name the config must refer to, renaming the image on disk when its name has a space;
// "My_Game.png" has none and stays as it is. nullopt means that the joined name is taken or the
// rename failed, and the caller then writes no config.
std::optional<QString> spaceFreeImageName(const QString& imageName, OverlayFolder& folder,
                                          const FileOperations& files)
{
    if (!imageName.contains(QLatin1Char(' ')))
        return imageName;
    const QString joined = joinedName(imageName);
    if (joined == imageName)
        return imageName;
    if (folder.contains(joined)) {
        log().warning(overlayMessage(QStringLiteral("Skipped ") + imageName +
                                     QStringLiteral(": joined name collides with an existing file")));
        return std::nullopt;
    }
    const QString imagePath = folder.filePath(imageName);
    if (const auto error = files.move(imagePath, folder.filePath(joined))) {
        log().warning(
            overlayMessage(QStringLiteral("Failed to rename ") + imagePath + QStringLiteral(": ") + *error));
        return std::nullopt;
    }
    folder.renamed(imageName, joined);
    log().info(
        overlayMessage(QStringLiteral("Renamed ") + imageName + QStringLiteral(" -> ") + joined +
                       QStringLiteral(" (RetroArch is unreliable with spaces in an overlay's own image "
                                      "reference)")));
    return joined;
}

// repairSpacedReferences compares whole files with this text, so a change to it, even in its blank
// lines, makes configs written earlier look edited and ends their repair.
QString configTemplate(const QString& imageName)
{
    return QStringLiteral("overlays = 1\n\noverlay0_overlay = ") + withoutControlCharacters(imageName) +
           QStringLiteral("\n\noverlay0_full_screen = true\n\noverlay0_descs = 0\n");
}

// Takes the value from the first line that begins with overlay0_overlay; quotes around it are not
// removed. A line with that start but no equals sign ends the search with nullopt.
std::optional<QString> referencedImageName(const QString& cfgText)
{
    for (const QString& line : cfgText.split(QLatin1Char('\n'))) {
        const QString trimmed = trimmedOfBlanksAndTabs(line);
        if (!trimmed.startsWith(QLatin1String("overlay0_overlay")))
            continue;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals < 0)
            return std::nullopt;
        return trimmedOfBlanksAndTabs(trimmed.mid(equals + 1));
    }
    return std::nullopt;
}

// Drops spaces, underscores and hyphens from the stem and keeps the extension: "Street_Fighter -
// 2.png" becomes "StreetFighter2.png". An empty stem would leave a bare extension, so the name is
// then returned unchanged.
QString joinedName(const QString& fileName)
{
    const qsizetype dot = FileName::extensionDot(fileName);
    QString stem = dot < 0 ? fileName : fileName.left(dot);
    stem.remove(QLatin1Char(' ')).remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    if (stem.isEmpty())
        return fileName;
    if (dot >= 0)
        stem += QStringView(fileName).sliced(dot);
    return stem;
}

// Lets the NeoGeo CD folder reuse the NeoGeo artwork: for a set with an image in the source folder
// it copies the image and writes, for the CD names of the set's title, configs that all refer to
// that one image. Returns the number of configs written, not of images copied.
int mirrorNeoGeoCDOverlays(const QString& overlayRoot, const FileOperations& files,
                           const QString& aliasesPath)
{
    const std::optional<NeoGeoAliases> aliases = loadNeoGeoAliases(aliasesPath);
    if (!aliases) {
        log().warning(overlayMessage(
            QStringLiteral("Could not load NeoGeoAliases.json for NeoGeoCD overlay mirroring")));
        return 0;
    }
    const FolderIndex overlays = FolderIndex::open(overlayRoot, files.list);
    const std::optional<QString> sourceName = overlays.find(neoGeoFolder, FolderIndex::Kind::directory);
    if (!sourceName)
        return 0;
    const QString sourcePath = overlayRoot + QLatin1Char('/') + *sourceName;
    const QString neoGeoCDFolder = SystemTable::of(ConsoleType::neogeocd).overlayFolder;
    // An existing folder is used under the name the index gives; only without one is the table's
    // name taken and the folder created.
    const QString targetPath =
        overlayRoot + QLatin1Char('/') +
        overlays.find(neoGeoCDFolder, FolderIndex::Kind::directory).value_or(neoGeoCDFolder);
    if (!QFileInfo(targetPath).isDir() && !files.makePath(targetPath)) {
        log().warning(overlayMessage(QStringLiteral("Could not create ") + targetPath));
        return 0;
    }
    const FolderIndex source = FolderIndex::open(sourcePath, files.list);
    std::optional<OverlayFolder> target = openFolder(targetPath, files);
    if (!target)
        return 0;

    int written = 0;
    // Several sets may share a title. The first one with an image writes the title's configs, and
    // later ones find them present and leave them.
    for (const auto& [set, title] : aliases->setToTitle) {
        const auto names = aliases->cdNamesByTitle.constFind(title);
        if (names == aliases->cdNamesByTitle.constEnd())
            continue;
        std::optional<QString> image;
        // The extensions are tried in the order of the array, so a png is preferred to a jpg of
        // the same set.
        for (const char* extension : imageExtensions) {
            image = source.find(set + QLatin1Char('.') + QLatin1String(extension), FolderIndex::Kind::file);
            if (image)
                break;
        }
        if (!image)
            continue;
        if (!target->contains(*image) &&
            files.copy(sourcePath + QLatin1Char('/') + *image, target->filePath(*image)))
            target->added(*image);

        for (const QString& name : *names) {
            if (name.compare(placeholderMarker, Qt::CaseInsensitive) == 0)
                continue;
            const QString cfgName = name + QStringLiteral(".cfg");
            if (!isPlainName(name) || !isPlainName(cfgName)) {
                log().warning(overlayMessage(QStringLiteral("Refused NeoGeoCD name ") + name +
                                             QStringLiteral(": not a plain file name")));
                continue;
            }
            if (target->contains(cfgName))
                continue;
            const QString cfgPath = target->filePath(cfgName);
            if (const auto error = files.writeAtomically(cfgPath, templateBytes(*image))) {
                log().warning(overlayMessage(QStringLiteral("Failed to write ") + cfgPath +
                                             QStringLiteral(": ") + *error));
                continue;
            }
            target->added(cfgName);
            ++written;
            log().info(overlayMessage(QStringLiteral("Mirrored ") + set + QStringLiteral(" -> NeoGeoCD/") +
                                      cfgName));
        }
    }
    return written;
}

} // namespace OverlayCfgGenerator
