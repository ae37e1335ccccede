/*
 * Checks every name-to-system rule of the program against one table of recorded answers. For each
 * row of the fixture, answersFor() runs the row's name through the rules and returns the answers
 * in column order, and the test compares them cell by cell. names() then supplies the names that
 * must have a row, so the check runs both ways: a changed answer fails in the first loop, and a
 * name without a row fails in the second. The order of the list in answersFor() and the order of
 * the fixture's columns have to stay the same.
 */
#include "core/SystemTable.h"
#include "launching/BIOSRequirements.h"
#include "launching/CoreResolver.h"
#include "launching/GameAliasManager.h"
#include "launching/OverlayResolver.h"
#include "scanning/MetadataCatalog.h"
#include "scraper/ScreenScraperSystemMapper.h"
#include "scraper/SystemCategory.h"
#include "services/WikidataAPI.h"
#include "ui/browser/CoverSearch.h"
#include "ui/main/LaunchRouter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

namespace {

// The key of the alias table a system name reads: each table of the file holds one title whose
// alias is the table's key.
QString aliasKeyOf(const QString& name)
{
    // Both statics are built on the first call and serve all later names. The folder comes first
    // because the lambda needs its path, and since statics are destroyed in reverse order it also
    // outlives the manager that was given a file inside it.
    static const QTemporaryDir folder;
    static const GameAliasManager aliases = [] {
        const char* keys[] = {"psx",  "saturn",    "dreamcast", "3do",   "neogeocd",
                              "snes", "megadrive", "pcengine",  "amiga", "segacd"};
        QJsonObject root;
        // For psx this adds "psx_aliases": {"T": ["psx"]}. The title is the same in each table, so
        // the alias that comes back tells which table was read.
        for (const char* key : keys)
            root.insert(QLatin1String(key) + QStringLiteral("_aliases"),
                        QJsonObject{{QStringLiteral("T"), QJsonArray{QLatin1String(key)}}});
        QFile file(folder.filePath(QStringLiteral("aliases.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(root).toJson());
        file.close();
        return GameAliasManager(file.fileName());
    }();
    // A name that reads the psx table gives T and psx, and the last of the two is the table's key.
    // Any other count means that no single table answered, and gives the dash.
    const QStringList names = aliases.getAllNames(QStringLiteral("T"), name);
    return names.size() == 2 ? names.last() : QStringLiteral("-");
}

// Every rule that tells a system from a name, as one line of answers per name; "-" for none.
QStringList answersFor(const QString& name)
{
    // Empty and missing answers share the dash, so a row cannot tell an empty string from no
    // value.
    const auto orNone = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    // No core is passed in, so the answer comes from the ROM path and the system name alone.
    // chopped() needs a file name at least as long as the suffix it cuts off.
    const auto core = [&](const char* rom) {
        return CoreResolver::coreFileName(std::nullopt, QLatin1String(rom), name)
            .chopped(CoreResolver::coreFileSuffix.size());
    };
    const OverlayResolver::Eligibility overlay = OverlayResolver::overlayEligibility(name);
    const QString biosDestination = BIOSRequirements::biosImportDestination(name);
    // The plan is asked for with the made-up core "c". If "c" comes back the router left the core
    // alone and the cell is a dash; any other value is the core it chose for this system.
    const LaunchRouter::Plan plan =
        LaunchRouter::plan({QStringLiteral("/r/x/y.zip"), QStringLiteral("c"), name, std::nullopt}, {}, {});
    // Indexed by the numeric value of the group, so the texts must stand in the order of the enum,
    // and a new group needs a text here or the lookup runs past the end.
    static const char* groups[] = {"aes", "cd", "arcade"};
    const std::optional<int> screenScraper = ScreenScraperSystemMapper::systemID(name);
    // The order here is the order of the fixture's columns after the name. A new answer needs a
    // header cell and a cell in each row at the same position. The core is asked for three times
    // because the ROM's extension may change the answer: none, chd and cue.
    return {
        core("/r/x"),
        core("/r/x.chd"),
        core("/r/x.cue"),
        orNone(BIOSRequirements::expectedBIOSFileNames(name, QStringLiteral("/r/x.chd"), std::nullopt)
                   .join(u',')),
        orNone(BIOSRequirements::biosFolder() == biosDestination
                   ? QString()
                   : biosDestination.mid(BIOSRequirements::biosFolder().size() + 1)),
        BIOSRequirements::needsAllBIOSFiles(name) ? QStringLiteral("all") : QStringLiteral("-"),
        BIOSRequirements::isNeoGeoArcadeSystem(name.toLower()) ? QStringLiteral("neogeo")
                                                               : QStringLiteral("-"),
        overlay.allowed ? orNone(overlay.gameSearchSubfolder.value_or(QStringLiteral("*")))
                        : QStringLiteral("-"),
        orNone(OverlayResolver::canonicalOverlaySystemName(name)),
        aliasKeyOf(name),
        orNone(MetadataCatalog::metadataFileName(name).value_or(QString())),
        screenScraper ? QString::number(*screenScraper) : QStringLiteral("-"),
        screenScraper ? systemCategoryName(categorize(*screenScraper)) : QStringLiteral("-"),
        orNone(WikidataAPI::platformKeywords(name).join(u',')),
        plan.core == QLatin1String("c") ? QStringLiteral("-") : plan.core,
        QLatin1String(groups[static_cast<int>(CoverSearch::groupOf(name))]),
    };
}

// Each system's names as the table gives them, and texts that several rules read differently.
QStringList names()
{
    // Names come from the system table itself, so a system added there needs rows in the fixture
    // before the test passes again.
    QStringList list;
    for (const SystemEntry& e : SystemTable::entries())
        list << e.id << e.folder << e.system << e.aliases;
    list << QStringList{"sega cd",
                        "sega-cd",
                        "mega cd",
                        "megadrive",
                        "mega drive",
                        "pc engine",
                        "pc engine cd",
                        "pc-engine cd",
                        "pcengine cd",
                        "turbografx cd",
                        "turbografx-16",
                        "tg16",
                        "pce",
                        "neo geo cd",
                        "neo geo",
                        "neo-geo",
                        "neo",
                        "neocd",
                        "neo geo pocket",
                        "arcade cd",
                        "playstation portable",
                        "playstation 2",
                        "ps1",
                        "psone",
                        "dc",
                        "gb",
                        "md",
                        "famicom disk system",
                        "famicom",
                        "fds",
                        "naomi 2",
                        "atomiswave",
                        "amiga cd32",
                        "cd32",
                        "32x",
                        "super famicom",
                        "superfamicom",
                        "nintendo",
                        "nintendo entertainment system",
                        "master system",
                        "sms",
                        "game gear",
                        "mame",
                        "genesys",
                        "saturn cd",
                        "snes cd",
                        "ps1 classic",
                        "my psx",
                        "3do cd",
                        "unknown",
                        ""};
    // Ids, folders and aliases often repeat each other and the texts above; without this a missing
    // row would be reported once for each repeat.
    list.removeDuplicates();
    return list;
}

QString fixturePath()
{
    // The macro must expand to a string literal, because it is joined to the rest of the path at
    // compile time.
    return QStringLiteral(ZORVANE_TEST_AREA_DIR "/fixtures/system_name_rules.tsv");
}

} // namespace

// The answers each rule gives for a name are pinned in a table, one row a name.
TEST(SystemNameRules, EachRuleGivesThePinnedAnswerForEachName)
{
    QFile file(fixturePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Empty lines are dropped, but a row that starts with a tab is kept, as its first cell is then
    // an empty name. Lines are cut at the line feed alone, so a carriage return would stay in the
    // last cell and make it differ.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The header is taken off the list so that it is not tested as a row. Its first cell belongs
    // to the name, which is why answer i is reported under header[i + 1].
    const QStringList header = lines.takeFirst().split(u'\t');
    QSet<QString> pinned;
    for (const QString& line : std::as_const(lines)) {
        QStringList expected = line.split(u'\t');
        const QString name = expected.takeFirst();
        pinned.insert(name);
        const QStringList actual = answersFor(name);
        // Has to stop the test: the loop below uses one index for both lists, and a short row
        // would be read past its end.
        ASSERT_EQ(actual.size(), expected.size()) << name.toStdString();
        for (qsizetype i = 0; i < actual.size(); ++i)
            EXPECT_EQ(actual[i], expected[i])
                << '"' << name.toStdString() << "\", " << header[i + 1].toStdString();
    }
    // The other direction: a name from names() must have a row. Rows for further names are allowed
    // and have been checked above like the rest.
    for (const QString& name : names())
        EXPECT_TRUE(pinned.contains(name)) << name.toStdString() << " has no row";
}
