#pragma once

#include "launching/OverlayResolver.h"
#include "platform/FolderIndex.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Makes the overlay images in the ROM root's "Overlay" folder usable by RetroArch: a minimal
// ".cfg" beside every image that has none, images renamed away from blanks, and the Neo Geo
// overlays mirrored to the Neo Geo CD names. Nothing existing is overwritten except the
// generator's own untouched files, so a second pass over unchanged folders writes nothing.
namespace OverlayCfgGenerator {

inline const QString neoGeoAliasesResource = QStringLiteral(":/NeoGeoAliases.json");

// The file operations of the pass. Each failing operation gives the error's description.
struct FileOperations {
    FolderIndex::Lister list;
    std::function<std::optional<QString>(const QString& from, const QString& to)> move; // never replaces
    std::function<std::optional<QString>(const QString& path, const QByteArray& bytes)> writeAtomically;
    std::function<bool(const QString& from, const QString& to)> copy; // never replaces
    std::function<bool(const QString& folder)> makePath;
};
FileOperations defaultFileOperations();

struct Environment {
    std::function<std::optional<QString>()> libraryRoot;
    OverlayResolver::SystemFolderFinder findSystemFolders;
    FileOperations files;
    QString neoGeoAliasesPath = neoGeoAliasesResource;
};
// The library root (stored ROM root, else the bookmarked one), the system-folder lookup ignoring
// case and the real file system.
Environment defaultEnvironment();

// The whole pass on a low-priority worker thread (passes never overlap); the number of files
// created or repaired.
QCoro::Task<int> generateMissingConfigsAsync(Environment environment = defaultEnvironment());
// The same pass on the calling thread.
int generateMissingConfigs(const Environment& environment);

// One target folder during the pass: the listing taken before any change, and the names present
// now, kept current with the pass's own renames and writes. Names are matched ignoring letter
// case, as the launch matches overlay files, so a hand-made crash.cfg counts for Crash.png.
class OverlayFolder {
  public:
    OverlayFolder(QString path, QList<FolderIndex::Entry> listing);

    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }
    const QList<FolderIndex::Entry>& listing() const { return m_listing; }

    // The present name matching a plain file name (exact spelling first), or none.
    std::optional<QString> find(const QString& name) const;
    bool contains(const QString& name) const { return find(name).has_value(); }
    void added(const QString& name);
    void renamed(const QString& from, const QString& to);

  private:
    QString m_path;
    QList<FolderIndex::Entry> m_listing;
    QHash<QString, QStringList> m_present; // case-folded name -> names on disk
};

// Writes a ".cfg" beside each image of the listing that has none; the number written.
int createMissingConfigs(OverlayFolder& folder, const FileOperations& files);
// Renames the image of each untouched generated ".cfg" that names an image with blanks and
// rewrites the ".cfg"; the number repaired.
int repairSpacedReferences(OverlayFolder& folder, const FileOperations& files);
// The name under which the image can be referenced, renaming it to its joined name when it has
// blanks; none when that name is taken or the rename fails.
std::optional<QString> spaceFreeImageName(const QString& imageName, OverlayFolder& folder,
                                          const FileOperations& files);

// The ".cfg" text that shows `imageName` full screen.
QString configTemplate(const QString& imageName);
// The image named by the first "overlay0_overlay" line, or none.
std::optional<QString> referencedImageName(const QString& cfgText);
// The name without blanks, "_" and "-" (extension kept); the name itself when nothing would be left.
QString joinedName(const QString& fileName);

// Copies Neo Geo overlays of "SNK NeoGeo" into "NeoGeoCD" with a ".cfg" for each Neo Geo CD name
// of the game; the number of ".cfg" files written.
int mirrorNeoGeoCDOverlays(const QString& overlayRoot, const FileOperations& files,
                           const QString& aliasesPath = neoGeoAliasesResource);

} // namespace OverlayCfgGenerator
