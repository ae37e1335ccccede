#include "core/Game.h"
#include "sync/SyncKeyOrder.h"

#include <gtest/gtest.h>

namespace {

Game game(const QString& system, const QString& title, std::optional<QString> canonical = std::nullopt,
          const QString& rom = {})
{
    Game g;
    g.system = system;
    g.titolo = title;
    g.canonicalTitle = canonical;
    g.rom = rom;
    return g;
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

TEST(SyncKey, TitlesDifferingOnlyInCaseAccentsAndSpacingShareAKey)
{
    EXPECT_EQ(game("Mega Drive", "Sonic The Hedgehog").statsSyncKey(),
              game("megadrive", "  sonic-the-hedgehog ").statsSyncKey());
    EXPECT_EQ(game("SNES", "Crono Trigger").statsSyncKey(), game("snes", "CRONO TRIGGÉR").statsSyncKey());
    EXPECT_NE(game("SNES", "Sonic").statsSyncKey(), game("Megadrive", "Sonic").statsSyncKey());
}

TEST(SyncKey, OrderIsByUnicodeScalarsNotUtf16Units)
{
    // U+FF21 (a BMP character) sorts before U+1F600 although its UTF-16 unit is larger.
    const QString bmp = QString(QChar(0xFF21));
    const QString astral = QString::fromUcs4(U"\U0001F600");
    EXPECT_TRUE(SyncKeyOrder::less(bmp, astral));
    EXPECT_FALSE(SyncKeyOrder::less(astral, bmp));
    EXPECT_EQ(SyncKeyOrder::sorted({astral, bmp, "b", "a", "ab"}),
              (QStringList{"a", "ab", "b", bmp, astral}));
}
