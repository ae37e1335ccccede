#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class FileSystemActor;

// The systems the interface knows: two views of the library (favorites, recently played)
// and the 29 real systems, whose names and logos are those of the system table.
class ConsoleType {
  public:
    enum Value {
        favorites,
        recentlyPlayed,
        neogeo,
        neogeocd,
        arcade,
        amiga,
        amigacd32,
        psx,
        saturn,
        snes,
        megadrive,
        sega32x,
        segacd,
        dreamcast,
        naomi,
        naomi2,
        pcengine,
        pcenginecd,
        threedo,
        gameboy,
        gameboyadvance,
        jaguar,
        nes,
        famicom,
        mastersystem,
        n64,
        gameboycolor,
        psp,
        nintendo3ds,
        gamecube,
        openbor,
    };

    constexpr ConsoleType(Value value) : m_value(value) {}
    constexpr Value value() const { return m_value; }
    friend constexpr bool operator==(ConsoleType a, ConsoleType b) { return a.m_value == b.m_value; }

    // The 31 cases in declaration order.
    static const QList<ConsoleType>& allCases();
    // Exact, case-sensitive match of a raw value.
    static std::optional<ConsoleType> fromRawValue(const QString& rawValue);

    QString rawValue() const; // also the id
    QString displayName() const;
    QString folderName() const;
    QString logoImageName() const;

    // Lower case, blanks and hyphens removed: the form folder names are compared in.
    static QString normalizedFolderName(const QString& name);
    // Normalised folder names and aliases of the 29 systems -> system.
    static const QHash<QString, ConsoleType>& folderLookup();
    // The system of a ROM path: the folder holding the (canonical) file decides; otherwise the
    // path component nearest to the file that names a system. Absent for "" or no match.
    static std::optional<ConsoleType> detectConsole(const QString& romPath, FileSystemActor& fileSystem);

  private:
    Value m_value;
};

inline size_t qHash(ConsoleType type, size_t seed = 0)
{
    return ::qHash(static_cast<int>(type.value()), seed);
}
