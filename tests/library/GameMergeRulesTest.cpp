/*
 * Checks the rules by which two records of one game are combined. editableMetadataDiffers tells
 * whether the fields a user can edit differ, preservingUserData carries the user's values from an
 * old record onto a freshly scanned one, and fillingMissingUserData completes a kept record from
 * one folded into it. Most tests start from sampleOld and sampleScanned, whose shared fields hold
 * different values, so each expected value shows which record it came from. The tables then vary
 * the userEdited flag and blank texts, which decide whose metadata stands.
 */
#include "library/GameMergeRules.h"

#include "RuleTestGames.h"
#include "support/GameBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Leaves userEdited unset, so a test that wants the old metadata to win has to set the flag
// itself.
Game sampleOld()
{
    return GameBuilder(testGame(QStringLiteral("Old Title"), QStringLiteral("/roms/SNES/zelda.sfc")))
        .descrizione(QStringLiteral("Old description"))
        .sviluppatore(QStringLiteral("Nintendo"))
        .voto(9)
        .anno(1991)
        .core(QStringLiteral("bsnes"));
}

// The path differs from sampleOld's in its extension alone (.smc against .sfc), which lets a test
// see that the path follows the scan.
Game sampleScanned()
{
    return GameBuilder(testGame(QStringLiteral("Scanned Title"), QStringLiteral("/roms/SNES/zelda.smc")))
        .descrizione(QStringLiteral("Catalogue description"))
        .sviluppatore(QStringLiteral("Nintendo EAD"))
        .voto(8)
        .anno(1992)
        .immagine(QStringLiteral("/roms/Covers/zelda.png"));
}

} // namespace

TEST(EditableMetadataDiffers, ComparesOnlyTheEditableFields)
{
    struct Case {
        const char* name;
        std::function<void(Game&)> change;
        bool differs;
    };
    // An empty description differs from an absent one: assigning QString() gives the optional a
    // value, while the starting record has none. The two Famitsu fields fall on different sides:
    // famitsuScore is editable metadata, votoFamitsu is not. Personal data, statistics, media and
    // core do not count as a metadata edit.
    const std::vector<Case> cases{
        {"nothing", [](Game&) {}, false},
        {"titolo", [](Game& g) { g.titolo += QStringLiteral("!"); }, true},
        {"titoloOriginale", [](Game& g) { g.titoloOriginale = QStringLiteral("x"); }, true},
        {"descrizione empty vs absent", [](Game& g) { g.descrizione = QString(); }, true},
        {"genere", [](Game& g) { g.genere = QStringLiteral("RPG"); }, true},
        {"tema", [](Game& g) { g.tema = QStringLiteral("Fantasy"); }, true},
        {"origine", [](Game& g) { g.origine = QStringLiteral("JP"); }, true},
        {"sviluppo", [](Game& g) { g.sviluppo = QStringLiteral("EAD"); }, true},
        {"sviluppatore", [](Game& g) { g.sviluppatore = QStringLiteral("Nintendo"); }, true},
        {"pubblicazione", [](Game& g) { g.pubblicazione = QStringLiteral("Nintendo"); }, true},
        {"modalita", [](Game& g) { g.modalita = QStringLiteral("1"); }, true},
        {"dataPubblicazione", [](Game& g) { g.dataPubblicazione = QStringLiteral("1991-11-21"); }, true},
        {"anno", [](Game& g) { g.anno = 1991; }, true},
        {"voto", [](Game& g) { g.voto = 9; }, true},
        {"famitsuScore", [](Game& g) { g.famitsuScore = 39; }, true},
        {"note", [](Game& g) { g.note = QStringLiteral("mine"); }, false},
        {"votoStelle", [](Game& g) { g.votoStelle = 4.5; }, false},
        {"votoFamitsu", [](Game& g) { g.votoFamitsu = 30; }, false},
        {"favorite", [](Game& g) { g.favorite = true; }, false},
        {"statistics",
         [](Game& g) { g.openCount = 3, g.totalPlayTimeSeconds = 60, g.lastOpened = testDate(1); }, false},
        {"media", [](Game& g) { g.immagine = QStringLiteral("/c.png"), g.video = QStringLiteral("/v.mp4"); },
         false},
        {"core", [](Game& g) { g.core = QStringLiteral("bsnes"); }, false},
    };
    const Game before = testGame(QStringLiteral("Zelda"), QStringLiteral("/roms/SNES/zelda.sfc"));
    for (const Case& c : cases) {
        Game after = before;
        c.change(after);
        // Asked in both directions, so a field that goes from present to absent counts just as one
        // that goes from absent to present.
        EXPECT_EQ(editableMetadataDiffers(after, before), c.differs) << c.name;
        EXPECT_EQ(editableMetadataDiffers(before, after), c.differs) << c.name;
    }
}

TEST(PreservingUserData, CarriesUserOwnedFieldsOldElseNew)
{
    Game old = sampleOld();
    old.votoStelle = 4.5;
    old.votoFamitsu = 31;
    old.note = QStringLiteral("beat it twice");
    old.source = QStringLiteral("manual");
    // Set against a scanned value of true. A rule that tested the flag's truth instead of its
    // presence would let the scan win here.
    old.favorite = false;
    old.completato = true;
    old.lastOpened = testDate(1000);
    old.openCount = 4;
    old.totalPlayTimeSeconds = 3600;
    old.canonicalTitle = QStringLiteral("The Legend of Zelda: A Link to the Past");
    Game scanned = sampleScanned();
    // The old record has no famitsuScore, which makes this the fallback case: the scanned 35 must
    // survive.
    scanned.famitsuScore = 35;
    scanned.favorite = true;
    scanned.source = QStringLiteral("catalogue");

    const Game merged = preservingUserData(scanned, old);
    // The result is the scanned record with the user's values laid over it, so the id comes from
    // the scan and not from `old`.
    EXPECT_EQ(merged.id, scanned.id);
    EXPECT_EQ(merged.votoStelle, 4.5);
    EXPECT_EQ(merged.votoFamitsu, 31);
    EXPECT_EQ(merged.famitsuScore, 35) << "absent old value keeps the new one";
    EXPECT_EQ(merged.note, QStringLiteral("beat it twice"));
    EXPECT_EQ(merged.source, QStringLiteral("manual"));
    EXPECT_EQ(merged.favorite, false) << "a present false is the user's value too";
    EXPECT_EQ(merged.completato, true);
    EXPECT_EQ(merged.lastOpened, testDate(1000));
    EXPECT_EQ(merged.openCount, 4);
    EXPECT_EQ(merged.totalPlayTimeSeconds, 3600);
    EXPECT_EQ(merged.canonicalTitle, old.canonicalTitle);
    // The core counts as the user's choice and is carried over although userEdited is unset; the
    // metadata checked below needs that flag.
    EXPECT_EQ(merged.core, QStringLiteral("bsnes"));
    // Not user-edited: the scan's metadata and paths stand.
    EXPECT_EQ(merged.titolo, QStringLiteral("Scanned Title"));
    EXPECT_EQ(merged.descrizione, QStringLiteral("Catalogue description"));
    EXPECT_EQ(merged.sviluppatore, QStringLiteral("Nintendo EAD"));
    EXPECT_EQ(merged.voto, 8);
    EXPECT_EQ(merged.anno, 1992);
    EXPECT_EQ(merged.rom, scanned.rom);
    EXPECT_EQ(merged.immagine, scanned.immagine);
}

TEST(PreservingUserData, UserEditedMetadataTable)
{
    struct Case {
        const char* name;
        // The fields up to oldDeveloper go into the old record; those after it are what the merged
        // record must hold.
        std::optional<bool> userEdited;
        QString oldTitle;
        std::optional<QString> oldDescription;
        QString oldDeveloper;
        QString title, developer;
        std::optional<QString> description;
        qint64 voto, anno;
    };
    const QString scannedDescription = QStringLiteral("Catalogue description");
    // Without a true flag the scan's metadata stands. With it, the old texts win unless blank, and
    // blank is judged field by field: the empty title falls back but the title " " stays, while
    // the developer " \t" and the description " \n " fall back too. A text that is kept is not
    // trimmed, as " Me " shows. The numbers have no blank state, so voto 9 and anno 1991 come from
    // the old record even where its texts are all given up.
    const std::vector<Case> cases{
        {"flag absent keeps the scan", std::nullopt, "Mine", QStringLiteral("My text"), "Me", "Scanned Title",
         "Nintendo EAD", scannedDescription, 8, 1992},
        {"flag false keeps the scan", false, "Mine", QStringLiteral("My text"), "Me", "Scanned Title",
         "Nintendo EAD", scannedDescription, 8, 1992},
        {"edited values win", true, "Mine", QStringLiteral("My text"), "Me", "Mine", "Me",
         QStringLiteral("My text"), 9, 1991},
        {"blank edits fall back", true, "", QStringLiteral(" \n "), " \t", "Scanned Title", "Nintendo EAD",
         scannedDescription, 9, 1991},
        {"absent description falls back", true, " ", std::nullopt, " Me ", " ", " Me ", scannedDescription, 9,
         1991},
    };
    for (const Case& c : cases) {
        Game old = sampleOld();
        old.userEdited = c.userEdited;
        old.titolo = c.oldTitle;
        old.descrizione = c.oldDescription;
        old.sviluppatore = c.oldDeveloper;
        const Game merged = preservingUserData(sampleScanned(), old);
        EXPECT_EQ(merged.titolo, c.title) << c.name;
        EXPECT_EQ(merged.sviluppatore, c.developer) << c.name;
        EXPECT_EQ(merged.descrizione, c.description) << c.name;
        EXPECT_EQ(merged.voto, c.voto) << c.name;
        EXPECT_EQ(merged.anno, c.anno) << c.name;
        // The flag is carried over as it was, with absent and false kept apart, so a later rescan
        // decides by the same rule.
        EXPECT_EQ(merged.userEdited, c.userEdited) << c.name;
    }
}

TEST(PreservingUserData, CoreChoiceTable)
{
    // A core of nothing but spaces and tabs counts as no choice and gives way to snes9x. A newline
    // does not count as blank here, so "\n" is kept, and "  mame  " keeps its spaces.
    const std::vector<std::pair<QString, QString>> cases{
        {"bsnes", "bsnes"}, {"  mame  ", "  mame  "}, {"   ", "snes9x"},
        {" \t ", "snes9x"}, {"", "snes9x"},           {"\n", "\n"},
    };
    for (const auto& [oldCore, expected] : cases) {
        Game old = sampleOld();
        old.core = oldCore;
        EXPECT_EQ(preservingUserData(sampleScanned(), old).core, expected) << oldCore.toStdString();
    }
}

TEST(FillingMissingUserData, TakesOnlyWhatTheKeptRecordLacks)
{
    Game kept = sampleOld();
    // Present but empty: presence decides, so the other record's note must not replace it.
    kept.note = QString();
    kept.votoStelle = 3.0;
    Game other = sampleScanned();
    other.note = QStringLiteral("other note");
    other.votoStelle = 5.0;
    other.votoFamitsu = 30;
    other.source = QStringLiteral("catalogue");
    other.famitsuScore = 33;
    // Set to show that it is not taken, although the kept record has no value of its own.
    other.favorite = true;

    // The first argument is the record that survives: its id and its present values stay, and the
    // second supplies what is absent.
    const Game merged = fillingMissingUserData(kept, other);
    EXPECT_EQ(merged.id, kept.id);
    EXPECT_EQ(merged.note, QString()) << "an empty note is present";
    EXPECT_EQ(merged.votoStelle, 3.0);
    EXPECT_EQ(merged.votoFamitsu, 30);
    EXPECT_EQ(merged.source, QStringLiteral("catalogue"));
    EXPECT_EQ(merged.famitsuScore, 33);
    EXPECT_EQ(merged.favorite, std::nullopt) << "flags are merged elsewhere";
    // Neither record is marked as edited, so the flag stays absent and the title, score and
    // developer below remain the kept record's.
    EXPECT_EQ(merged.userEdited, std::nullopt);
    EXPECT_EQ(merged.titolo, kept.titolo);
    EXPECT_EQ(merged.voto, kept.voto);
    EXPECT_EQ(merged.sviluppatore, kept.sviluppatore);
}

TEST(FillingMissingUserData, EditsOfTheFoldedRecordTable)
{
    struct Case {
        const char* name;
        // The pair decides the outcome: the other record's metadata is taken when it is edited and
        // the kept one is not.
        std::optional<bool> keptEdited, otherEdited;
        std::optional<QString> otherDescription;
        QString otherDeveloper;
        std::optional<bool> userEdited;
        std::optional<QString> description;
        QString developer;
        qint64 voto, anno;
    };
    const std::optional<QString> keptDescription = QStringLiteral("Old description");
    // In "blank edits do not erase", the other record is edited and the kept one is not, so voto
    // becomes 8 and anno 1992. Its description "\n " and developer " " are blank, though, so "Old
    // description" and "Nintendo" stay. In the first row the other record's false is not copied:
    // the flag remains absent.
    const std::vector<Case> cases{
        {"other not edited", std::nullopt, false, QStringLiteral("Edited"), "Dev", std::nullopt,
         keptDescription, "Nintendo", 9, 1991},
        {"other edited wins", std::nullopt, true, QStringLiteral("Edited"), "Dev", true,
         QStringLiteral("Edited"), "Dev", 8, 1992},
        {"blank edits do not erase", false, true, QStringLiteral("\n "), " ", true, keptDescription,
         "Nintendo", 8, 1992},
        {"kept edits win", true, true, QStringLiteral("Edited"), "Dev", true, keptDescription, "Nintendo", 9,
         1991},
    };
    for (const Case& c : cases) {
        Game kept = sampleOld();
        kept.userEdited = c.keptEdited;
        Game other = sampleScanned();
        other.userEdited = c.otherEdited;
        other.descrizione = c.otherDescription;
        other.sviluppatore = c.otherDeveloper;
        const Game merged = fillingMissingUserData(kept, other);
        EXPECT_EQ(merged.userEdited, c.userEdited) << c.name;
        EXPECT_EQ(merged.descrizione, c.description) << c.name;
        EXPECT_EQ(merged.sviluppatore, c.developer) << c.name;
        EXPECT_EQ(merged.voto, c.voto) << c.name;
        EXPECT_EQ(merged.anno, c.anno) << c.name;
        // The title stays the kept record's in each row, even where the other record's edits win.
        // This differs from preservingUserData, where an edited title is carried over.
        EXPECT_EQ(merged.titolo, kept.titolo) << c.name;
    }
}
