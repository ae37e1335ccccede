#include "ui/browser/TileNameFits.h"

#include "support/Screenshot.h"
#include "ui/browser/ConsoleListSidebar.h"
#include "ui/browser/ConsoleLogoButton.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QScrollBar>

#include <memory>

namespace {

constexpr qreal nameWidth = ConsoleLogoButton::tileSize.width() - 2 * ConsoleLogoButton::namePadding;

// Fits as the program does and counts the names fitted.
class TileNameFitsTest : public ::testing::Test {
  protected:
    TileNameFits fits{[this](const QString& name, const QFont& base, qreal width) {
        fitted.append(name);
        return ConsoleLogoButton::nameFont(name, base, width);
    }};
    QStringList fitted;

    static QFont expected(ConsoleLogoButton& tile)
    {
        return ConsoleLogoButton::nameFont(tile.text(), tile.font(), nameWidth);
    }
};

// Drawing a tile asks for its name's type; each turn fits one name, in the order asked, and a
// name asked for twice is fitted once.
TEST_F(TileNameFitsTest, NamesAreFittedOneAtATimeInTheOrderAsked)
{
    ConsoleLogoButton nes(ConsoleType::nes, &fits);
    ConsoleLogoButton snes(ConsoleType::snes, &fits);
    nes.grab();
    snes.grab();
    nes.grab();
    EXPECT_EQ(fits.waitingCount(), 2);
    EXPECT_FALSE(nes.shownNameFont());
    EXPECT_TRUE(fitted.isEmpty());

    ASSERT_TRUE(fits.fitNext());
    EXPECT_EQ(nes.shownNameFont(), expected(nes));
    EXPECT_FALSE(snes.shownNameFont());

    ASSERT_TRUE(fits.fitNext());
    EXPECT_EQ(snes.shownNameFont(), expected(snes));
    EXPECT_FALSE(fits.fitNext());
    EXPECT_EQ(fitted, (QStringList{nes.text(), snes.text()}));
}

// A tile renamed while its old name waits is never drawn in the old name's type.
TEST_F(TileNameFitsTest, ARenamedTileWaitsForItsNewName)
{
    ConsoleLogoButton tile(ConsoleType::nes, &fits);
    const QString before = tile.text();
    ASSERT_FALSE(tile.shownNameFont());
    tile.setText(QStringLiteral("Famicom Disk System"));
    ASSERT_TRUE(fits.fitNext());
    EXPECT_FALSE(tile.shownNameFont());
    ASSERT_TRUE(fits.fitNext());
    EXPECT_EQ(tile.shownNameFont(), expected(tile));
    EXPECT_EQ(fitted, (QStringList{before, tile.text()}));
}

// A tile taken away before its turn (the system list was rebuilt) is skipped; the name's type
// still serves the tile that replaces it.
TEST_F(TileNameFitsTest, ATileGoneBeforeItsTurnIsSkipped)
{
    auto gone = std::make_unique<ConsoleLogoButton>(ConsoleType::snes, &fits);
    ASSERT_FALSE(gone->shownNameFont());
    gone.reset();
    ASSERT_TRUE(fits.fitNext());
    ConsoleLogoButton replacement(ConsoleType::snes, &fits);
    EXPECT_EQ(replacement.shownNameFont(), expected(replacement));
    EXPECT_EQ(fitted.size(), 1);
}

// A system's name prepared before any tile shows it is fitted in a turn of its own; the tiles of
// the real column, with its scroll bar or without, then find their types at once.
TEST(TileNameFitsSharedTest, PreparedNamesAreReadyForTheColumnsTiles)
{
    const QList<ConsoleType> all = ConsoleType::allCases();
    const struct {
        const char* name;
        QList<ConsoleType> consoles;
    } cases[] = {
        {"two systems, no scroll bar", {ConsoleType::megadrive, ConsoleType::snes}},
        {"every system, a scroll bar", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleListSidebar sidebar;
        sidebar.resize(ConsoleListSidebar::sidebarWidth, 600);
        for (ConsoleType console : c.consoles)
            for (const int width : ConsoleListSidebar::tileWidths(*sidebar.style()))
                ConsoleLogoButton::prepareName(console, TileNameFits::shared(), width);
        while (TileNameFits::shared().fitNext()) {
        }
        sidebar.setConsoles(c.consoles);
        sidebar.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(sidebar.verticalScrollBar()->isVisible(), c.consoles.size() > 2);
        for (ConsoleLogoButton* tile : sidebar.tiles())
            EXPECT_TRUE(tile->shownNameFont()) << tile->text().toStdString();
        EXPECT_EQ(TileNameFits::shared().waitingCount(), 0);
        // The first frame draws every name.
        saveScreenshot(sidebar, QStringLiteral("sidebar-prepared-names-%1").arg(c.consoles.size()));
    }
}

// The program's shared fits find every waiting name in later turns of the event loop.
TEST(TileNameFitsSharedTest, WaitingNamesAreFittedInLaterTurns)
{
    ConsoleLogoButton first(ConsoleType::nes);
    ConsoleLogoButton second(ConsoleType::nes);
    first.setText(QStringLiteral("A name no other test fits"));
    second.setText(QStringLiteral("Another name no other test fits"));
    ASSERT_FALSE(first.shownNameFont());
    ASSERT_FALSE(second.shownNameFont());
    const QDeadlineTimer deadline(30000);
    while (TileNameFits::shared().waitingCount() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(first.shownNameFont());
    EXPECT_TRUE(second.shownNameFont());
}

} // namespace
