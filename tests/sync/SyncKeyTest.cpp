/*
 * Checks the key that identifies a game by its system and title, and the order in which keys are
 * sorted. Each game is built from a system, a title, an optional canonical title and a ROM path,
 * and its key is compared with the exact text expected. The odd inputs are then keyed again as one
 * long list, which must give the same keys in the same places as keying the games one by one. The
 * last test compares plain strings and needs no games.
 */
#include "core/Game.h"
#include "support/GameBuilder.h"
#include "sync/SyncKeyList.h"
#include "sync/SyncKeyOrder.h"

#include <gtest/gtest.h>

namespace {

// An absent canonical title and one that is present but empty are different inputs here, which is
// why the parameter is an optional string.
Game game(const QString& system, const QString& title, std::optional<QString> canonical = std::nullopt,
          const QString& rom = {})
{
    return GameBuilder().system(system).titolo(title).canonicalTitle(canonical).rom(rom);
}

} // namespace

TEST(SyncKey, NormalisesSystemAndTitle)
{
    struct Case {
        const char* name;
        Game game;
        QString key;
    };
    const std::vector<Case> cases{
        {"plain", game("SNES", "Super Mario World"), "snes|supermarioworld"},
        {"punctuation and symbols dropped", game("Neo Geo", "Metal Slug 2: Super Vehicle-001/II!"),
         "neogeo|metalslug2supervehicle001ii"},
        {"accents folded", game("PC-Engine", "Pokémon Écarlate"), "pcengine|pokemonecarlate"},
        {"decomposed accents folded alike", game("SNES", QString::fromUtf8("Poke\xCC\x81mon")),
         "snes|pokemon"},
        {"full-width forms folded", game(QString::fromUtf8("ＳＮＥＳ"), QString::fromUtf8("ＦＦ６")),
         "snes|ff6"},
        {"other scripts kept", game("Saturn", QString::fromUtf8("ファイナルファンタジー")),
         QString::fromUtf8("saturn|ファイナルファンタシー")},
        {"canonical title wins", game("SNES", "FF3 (USA)", QStringLiteral("Final Fantasy VI")),
         "snes|finalfantasyvi"},
        {"empty canonical title: the title", game("SNES", "Zelda", QString()), "snes|zelda"},
        {"symbols-only canonical title: the title", game("SNES", "Zelda", QStringLiteral("???")),
         "snes|zelda"},
        {"symbols-only title: the ROM's name without extension",
         game("3DO", "!!!", std::nullopt, QStringLiteral("/roms/3DO/Road Rash.v1.iso")), "3do|roadrashv1"},
        {"empty canonical title and title: the ROM's name",
         game("SNES", "", QString(), QStringLiteral("/roms/SNES/F-Zero.sfc")), "snes|fzero"},
        {"nothing to go on", game("3DO", "!!!"), "3do|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.game.statsSyncKey(), c.key) << c.name;
}

// Text outside plain ASCII letters and digits: expansions, ligatures, compatibility forms, marks
// of each kind, characters beyond U+FFFF and broken UTF-16, alone and in one list.
TEST(SyncKey, FoldsOddTextAloneAndInAList)
{
    struct Case {
        const char* name;
        Game game;
        QString key;
    };
    // Half of a surrogate pair, which is no character by itself. The case that uses it puts
    // letters between the high and the low half so that the two cannot combine.
    const QChar loneHigh(0xD800);
    // Compatibility forms are taken apart before symbols are dropped: ½ becomes 1, a fraction
    // slash and 2, and only the digits stay, so "Ⅻ ½ x²" gives xii12x2. Of the marks only the
    // non-spacing ones go: the Devanagari virama disappears, while the vowel sign and the
    // enclosing circle stay. The Greek word ends in the ordinary σ, not the final form ς. For a
    // ROM only the file name counts, so the folder Ｐ leaves no trace.
    const std::vector<Case> cases{
        {"sharp s expands", game("SNES", QString::fromUtf8("Straße")), "snes|strasse"},
        {"ligatures", game("SNES", QString::fromUtf8("ﬁnal ﬂight")), "snes|finalflight"},
        {"numerals, fractions, superscripts", game("SNES", QString::fromUtf8("Ⅻ ½ x²")), "snes|xii12x2"},
        {"circled digits", game("SNES", QString::fromUtf8("① ② ③")), "snes|123"},
        {"full-width punctuation and space", game("SNES", QString::fromUtf8("Ｆｕｌｌ－Ｗｉｄｔｈ　１２")),
         "snes|fullwidth12"},
        {"half-width kana lose their voicing marks", game("Saturn", QString::fromUtf8("ｶﾞﾝﾀﾞﾑ")),
         QString::fromUtf8("saturn|カンタム")},
        {"Greek capitals with accents", game("SNES", QString::fromUtf8("ΌΣΟΣ")),
         QString::fromUtf8("snes|οσοσ")},
        {"dotted capital I", game("SNES", QString::fromUtf8("İstanbul")), "snes|istanbul"},
        {"title-case digraph", game("SNES", QString::fromUtf8("ǅemal")), "snes|dzemal"},
        {"spacing marks kept", game("PC", QString::fromUtf8("क्षि")), QString::fromUtf8("pc|कषि")},
        {"enclosing marks kept", game("PC", QString::fromUtf8("A⃝b")), QString::fromUtf8("pc|a⃝b")},
        {"letters beyond U+FFFF folded, emoji dropped", game("PC", QString::fromUtf8("𝐀𝐚 🎮 Game")),
         "pc|aagame"},
        {"lone surrogates dropped", game("PC", QString(loneHigh) + QStringLiteral("abc") + QChar(0xDC00)),
         "pc|abc"},
        {"accented system", game(QString::fromUtf8("Pokémon Mini"), "Tetris"), "pokemonmini|tetris"},
        {"already folded system", game("snes", "Tetris"), "snes|tetris"},
        {"marks only: the title", game("SNES", "Zelda", QString::fromUtf8("́̂")), "snes|zelda"},
        {"symbols only: the ROM's name in another script",
         game("PC", QString::fromUtf8("★★★"), std::nullopt, QString::fromUtf8("/roms/Ｐ/ゼルダ.zip")),
         QString::fromUtf8("pc|セルタ")},
        {"all empty", game(QString(), QString()), "|"},
    };
    QList<Game> games;
    for (const Case& c : cases) {
        EXPECT_EQ(c.game.statsSyncKey(), c.key) << c.name;
        games.append(c.game);
    }
    // A list long enough to be keyed in several blocks side by side, each key in its place.
    while (games.size() < 5000)
        games.append(games.mid(0, qsizetype(cases.size())));
    // Whole copies of the 18 cases are appended until the list reaches 5004 games, so its length
    // is a multiple of 18 and game i belongs to case i % 18. Repeated games keep their own places
    // in the result; merging equal keys would break the size check.
    const QStringList keys = SyncKeyList::of(games);
    ASSERT_EQ(keys.size(), games.size());
    // An assertion that stops at the first wrong key, since one misplaced block could otherwise
    // report thousands of failures.
    for (qsizetype i = 0; i < keys.size(); ++i)
        ASSERT_EQ(keys[i], cases[size_t(i) % cases.size()].key)
            << i << ' ' << cases[size_t(i) % cases.size()].name;
}

TEST(SyncKey, TitlesDifferingOnlyInCaseAccentsAndSpacingShareAKey)
{
    // Both sides come to megadrive|sonicthehedgehog: spaces inside the system name and around the
    // title are dropped just like the hyphens.
    EXPECT_EQ(game("Mega Drive", "Sonic The Hedgehog").statsSyncKey(),
              game("megadrive", "  sonic-the-hedgehog ").statsSyncKey());
    EXPECT_EQ(game("SNES", "Crono Trigger").statsSyncKey(), game("snes", "CRONO TRIGGÉR").statsSyncKey());
    // The system stays part of the key, so equal titles on two systems remain two games.
    EXPECT_NE(game("SNES", "Sonic").statsSyncKey(), game("Megadrive", "Sonic").statsSyncKey());
}

TEST(SyncKey, OrderIsByUnicodeScalarsNotUtf16Units)
{
    // U+FF21 (a BMP character) sorts before U+1F600 although its UTF-16 unit is larger.
    const QString bmp = QString(QChar(0xFF21));
    // In UTF-16 this is the pair D83D DE00. Comparing unit by unit would put D83D before FF21 and
    // so reverse the two.
    const QString astral = QString::fromUcs4(U"\U0001F600");
    EXPECT_TRUE(SyncKeyOrder::less(bmp, astral));
    EXPECT_FALSE(SyncKeyOrder::less(astral, bmp));
    // A string that is a prefix of another comes first, hence "a" before "ab".
    EXPECT_EQ(SyncKeyOrder::sorted({astral, bmp, "b", "a", "ab"}),
              (QStringList{"a", "ab", "b", bmp, astral}));
}
