#include "core/SystemTable.h"

namespace SystemTable {
namespace {

SystemEntry make(const char* folder, const char* system, const char* core, const char* developer,
                 std::initializer_list<const char*> extensions,
                 std::initializer_list<const char*> aliases = {})
{
    SystemEntry e{QString::fromLatin1(folder),
                  QString::fromLatin1(system),
                  QString::fromLatin1(core),
                  QString::fromLatin1(developer),
                  {},
                  {}};
    for (const char* alias : aliases)
        e.aliases.append(QString::fromLatin1(alias));
    for (const char* extension : extensions)
        e.extensions.append(QString::fromLatin1(extension));
    return e;
}

bool sameIgnoringCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Canonical names first, then aliases; no name belongs to two systems, so the order only
// saves work.
const SystemEntry* matchFolderName(const QString& folderName)
{
    for (const SystemEntry& e : entries())
        if (sameIgnoringCase(e.folder, folderName))
            return &e;
    for (const SystemEntry& e : entries())
        for (const QString& alias : e.aliases)
            if (sameIgnoringCase(alias, folderName))
                return &e;
    return nullptr;
}

} // namespace

const QList<SystemEntry>& entries()
{
    static const QList<SystemEntry> table{
        make("NeoGeoAES", "Neo Geo", "fbneo", "SNK", {"zip", "7z"}, {"Neo Geo AES", "SNK Neo Geo AES"}),
        make("NeoGeoCD", "Neo Geo CD", "neocd", "SNK", {"chd"},
             {"Neo Geo CD", "SNK Neo Geo CD", "SNK NeoGeo CD"}),
        make("Arcade", "Arcade", "fbneo", "Various", {"zip", "7z"}),
        make("Amiga", "Amiga", "puae2021", "Various", {"lha", "hdf", "adf"}, {"Commodore Amiga"}),
        make("AmigaCD32", "Amiga CD32", "puae", "Commodore", {"chd"},
             {"Amiga CD32", "CD32", "Commodore Amiga CD32"}),
        make("Saturn", "Saturn", "yabause", "Sega", {"chd", "cue", "bin"}, {"Sega Saturn"}),
        make("PSX", "PSX", "pcsx_rearmed", "Sony", {"chd", "cue", "bin"},
             {"Playstation", "Sony Playstation"}),
        make("SNES", "SNES", "snes9x", "Nintendo", {"sfc", "smc", "zip"}, {"Super Nintendo"}),
        make("Megadrive", "Megadrive", "genesis_plus_gx", "Sega", {"md", "smd", "gen", "bin", "zip"},
             {"Sega Megadrive", "Genesis", "Sega Genesis"}),
        make("Dreamcast", "Dreamcast", "flycast", "Sega", {"chd", "cdi", "gdi"}, {"Sega Dreamcast"}),
        make("NAOMI", "NAOMI", "flycast", "Sega", {"zip", "7z", "lst", "dat", "bin", "chd"},
             {"Sega NAOMI", "Naomi"}),
        make("NAOMI2", "NAOMI 2", "flycast", "Sega", {"chd", "zip", "7z"},
             {"Sega NAOMI 2", "NAOMI 2", "Naomi 2", "Naomi2"}),
        make("PC-Engine", "PC-Engine", "mednafen_pce", "NEC", {"pce", "zip"},
             {"NEC PC-Engine", "PCEngine", "TurboGrafx", "TurboGrafx-16", "TurboGrafx16"}),
        make("PC-EngineCD", "PC-Engine CD", "mednafen_pce", "NEC", {"chd", "bin", "cue"},
             {"NEC PC-Engine CD", "NEC PC-EngineCD", "PC-Engine CD", "TurboGrafx CD", "TurboGrafxCD"}),
        make("SegaCD", "Sega CD", "genesis_plus_gx", "Sega", {"chd"}, {"Sega CD"}),
        make("GameBoy", "Game Boy", "gambatte", "Nintendo", {"gb", "gbc"},
             {"Gameboy", "Nintendo Gameboy", "Nintendo Game Boy"}),
        make("GameBoyAdvance", "Game Boy Advance", "gpsp", "Nintendo", {"gba"},
             {"Nintendo Game Boy Advance", "Nintendo GameBoy Advance", "Game Boy Advance", "GBA"}),
        make("Jaguar", "Jaguar", "virtualjaguar", "Atari", {"j64", "jag"}),
        make("3DO", "3DO", "opera", "The 3DO Company", {"chd"}, {"Panasonic 3DO"}),
        make("Sega32X", "Sega 32X", "picodrive", "Sega", {"zip", "7z", "32x"}, {"Sega 32X", "32X"}),
        make("NES", "NES", "nestopia", "Nintendo", {"nes", "zip"},
             {"Nintendo", "Nintendo Entertainment System"}),
        make("FAMICOM", "Famicom Disk System", "nestopia", "Nintendo", {"fds", "zip"},
             {"FDS", "Famicom", "Famicom Disk System"}),
        make("MasterSystem", "Master System", "genesis_plus_gx", "Sega", {"sms", "zip"},
             {"Sega Master System", "Master System"}),
        make("N64", "Nintendo 64", "mupen64plus_next", "Nintendo", {"n64", "z64", "v64"}, {"Nintendo 64"}),
        make("GameBoyColor", "Game Boy Color", "gambatte", "Nintendo", {"gbc", "zip"},
             {"Nintendo Game Boy Color", "Game Boy Color", "GBC"}),
        make("PSP", "PSP", "ppsspp", "Sony", {"cso", "iso", "chd"}, {"PlayStation Portable", "Sony PSP"}),
        make("3DS", "Nintendo 3DS", "azahar", "Nintendo", {"3ds"}, {"Nintendo 3DS", "N3DS"}),
        make("GameCube", "GameCube", "dolphin", "Nintendo", {"iso", "gcm", "rvz", "gcz", "ciso"},
             {"Nintendo GameCube", "GC", "NGC"}),
        make("OpenBOR", "OpenBOR", "openbor", "Various", {"pak"}),
    };
    return table;
}

const SystemEntry* entry(const QString& folder)
{
    for (const SystemEntry& e : entries())
        if (e.folder == folder)
            return &e;
    return nullptr;
}

QStringList folderAliases(const QString& canonicalFolder)
{
    const SystemEntry* e = entry(canonicalFolder);
    return e ? e->aliases : QStringList();
}

std::optional<QString> systemDisplayName(const QString& folderName)
{
    const SystemEntry* e = matchFolderName(folderName);
    return e ? std::optional<QString>(e->system) : std::nullopt;
}

QString canonicalFolderKey(const QString& folderName)
{
    const SystemEntry* e = matchFolderName(folderName);
    return e ? e->folder : folderName;
}

bool isPlaceholderDeveloper(const QString& developer, const QString& system)
{
    const QString trimmed = developer.trimmed();
    if (trimmed.isEmpty() || sameIgnoringCase(trimmed, QStringLiteral("Unknown")) ||
        sameIgnoringCase(trimmed, QStringLiteral("Various")))
        return true;
    const auto it = scanPlaceholderDeveloper().constFind(system);
    return it != scanPlaceholderDeveloper().constEnd() && sameIgnoringCase(trimmed, *it);
}

const QHash<QString, QString>& canonicalSystemDisplayNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> map;
        for (const SystemEntry& e : entries())
            map.insert(e.folder, e.system);
        return map;
    }();
    return names;
}

const QHash<QString, QString>& scanPlaceholderDeveloper()
{
    static const QHash<QString, QString> makers = [] {
        QHash<QString, QString> map;
        for (const SystemEntry& e : entries())
            // OpenBOR games are homebrew: its "Various" names no maker.
            if (e.folder != QLatin1String("OpenBOR"))
                map.insert(e.system, e.developer);
        return map;
    }();
    return makers;
}

} // namespace SystemTable
