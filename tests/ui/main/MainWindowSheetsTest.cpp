/*
 * Checks the table that ties each opener of the main window (a sheet, a dialog, a message or an
 * item) to the window shown for it. The first test compares the table itself with the enums and
 * the known window ids. The other two bind rows to a presenter and drive them through the state:
 * setting an opener brings up its dialog, closing the dialog clears the opener, and clearing the
 * opener closes the dialog. Events are drained after each step before the presenter is looked at.
 */
#include "ui/main/MainWindowSheets.h"

#include "scraper/ScreenScraperViewModel.h"
#include "support/FakeSecretStore.h"
#include "support/QStringPrinter.h"
#include "ui/WindowContextFixture.h"
#include "ui/WindowPresenter.h"
#include "ui/enrich/WikidataEnrichPresenter.h"
#include "ui/help/HelpPages.h"
#include "ui/install/BIOSImportSheet.h"
#include "ui/install/RetroArchInstallSheet.h"
#include "ui/main/MainWindowDialogs.h"
#include "ui/manage/SimpleGameManagementView.h"
#include "ui/scraper/ScrapeOptionsDialog.h"
#include "ui/scraper/ScrapeProgressDialog.h"
#include "ui/stats/GameStatsView.h"

#include <QDialog>
#include <QMetaEnum>
#include <QSet>

#include <map>
#include <typeinfo>

namespace {

using Sheet = MainWindowState::Sheet;
using Dialog = MainWindowState::Dialog;
using Message = MainWindowState::Message;
using MainWindowSheets::Item;
using MainWindowSheets::Opener;

// The main window's state over an empty library, with a window and its presenter.
class MainWindowSheetsTest : public WindowContextFixture {
  protected:
    void SetUp() override
    {
        WindowContextFixture::SetUp();
        makeContext();
        state = std::make_unique<MainWindowState>(*context);
        window.resize(600, 400);
        window.show();
    }
    void TearDown() override
    {
        // The state goes while the window and presenter, which are plain members, are still there;
        // the context it was built on goes after it.
        state.reset();
        WindowContextFixture::TearDown();
    }

    // Asks for the opener's dialog; `round` tells one item from the next.
    void open(const Opener& opener, int round)
    {
        const QString text = QStringLiteral("item %1").arg(round);
        // This sheet must be caught before the general Sheet branch: it opens with a set of media
        // kinds, not a bare flag. Round 1 asks for covers and any other round for thumbs, so the
        // two items differ.
        if (opener == Opener(Sheet::screenScraperSettings))
            state->openScreenScraperDownload(
                {round == 1 ? ScreenScraperMediaKind::covers : ScreenScraperMediaKind::thumbs});
        else if (const auto* sheet = std::get_if<Sheet>(&opener))
            state->setShowing(*sheet, true);
        else if (const auto* dialog = std::get_if<Dialog>(&opener))
            state->setShowing(*dialog, true);
        else if (const auto* message = std::get_if<Message>(&opener))
            state->setMessage(*message, text);
        else if (std::get<Item>(opener) == Item::coreInstall)
            state->setCoreInstallRequest(CoreInstallRequest::make(text));
        else if (std::get<Item>(opener) == Item::scrapeProgress)
            state->setScrapeProgressModel(std::make_shared<ScreenScraperViewModel>(nullptr));
        else
            state->setBIOSImportRequest(BIOSImportRequest::make(text, {}));
    }
    // True for openers that carry a value and so get a new dialog when the value changes. Messages
    // count, since their text is the value, and so does the one sheet opened with media kinds;
    // other sheets and dialogs are mere flags.
    static bool isItem(const Opener& opener)
    {
        return opener == Opener(Sheet::screenScraperSettings) ||
               (!std::holds_alternative<Sheet>(opener) && !std::holds_alternative<Dialog>(opener));
    }

    FakeSecretStore secrets;
    std::unique_ptr<MainWindowState> state;
    QWidget window;
    // Declared after the window it points to, so it is destroyed first.
    WindowPresenter presenter{&window};
};

} // namespace

TEST_F(MainWindowSheetsTest, EveryOpenerHasOneRowAndTheWindowsThatExistHaveTheirs)
{
    const std::vector<MainWindowSheets::Row> rows = MainWindowSheets::rows(*context);
    std::map<QString, int> seen;
    // The number alone would not do as a key: the first Sheet and the first Dialog may both be 0,
    // and the type's name keeps them apart.
    const auto name = [](const Opener& opener) {
        return std::visit(
            [](auto value) -> QString {
                return QString::fromLatin1(typeid(value).name()) + QString::number(int(value));
            },
            opener);
    };
    for (const MainWindowSheets::Row& row : rows)
        ++seen[name(row.opener)];
    // The 3 stands for the Item values coreInstall, scrapeProgress and biosImport, which are
    // counted by hand. A value added to one of the three enums without a row makes the sizes
    // differ.
    const int openers = QMetaEnum::fromType<Sheet>().keyCount() + QMetaEnum::fromType<Dialog>().keyCount() +
                        QMetaEnum::fromType<Message>().keyCount() + 3;
    EXPECT_EQ(int(seen.size()), openers);
    // The size above proves that no opener is missing; a count of 2 here would mean two rows for
    // the same opener.
    for (const auto& [opener, count] : seen)
        EXPECT_EQ(count, 1) << opener.toStdString();

    // Rows with an empty id have no window and are left out, so the comparison at the end fails
    // both for a window that is missing and for one that is not listed.
    QMap<QString, QString> windows;
    for (const MainWindowSheets::Row& row : rows)
        if (!row.id.isEmpty())
            windows.insert(name(row.opener), row.id);
    QMap<QString, QString> expected{{name(Sheet::manualScan), MainWindowSheets::manualScanSheet},
                                    {name(Sheet::wikidataEnrich), WikidataEnrichPresenter::sheetId},
                                    {name(Sheet::screenScraperSettings), ScrapeOptionsDialog::sheetId},
                                    {name(Sheet::gameStats), GameStatsView::sheetId},
                                    {name(Sheet::setupGuide), HelpPages::setupGuide},
                                    {name(Sheet::libraryStructureGuide), HelpPages::libraryStructureGuide},
                                    {name(Sheet::supportPrivacy), HelpPages::supportPrivacy},
                                    {name(Sheet::retroArchInstaller), RetroArchInstallSheet::sheetId},
                                    {name(Item::coreInstall), RetroArchInstallSheet::coreSheetId},
                                    {name(Item::biosImport), BIOSImportSheet::sheetId},
                                    {name(Item::scrapeProgress), ScrapeProgressDialog::sheetId},
                                    {name(Sheet::gameManagement), SimpleGameManagementView::sheetId}};
    // Every alert and file panel has its window.
    for (const MainWindowSheets::Row& row : rows) {
        // Ids are worked out per row here, so a new dialog or message needs no new line in the
        // list above, but its row must carry the id that MainWindowDialogs gives.
        if (const auto* dialog = std::get_if<Dialog>(&row.opener))
            expected.insert(name(row.opener), MainWindowDialogs::sheetId(*dialog));
        else if (const auto* message = std::get_if<Message>(&row.opener))
            expected.insert(name(row.opener), MainWindowDialogs::sheetId(*message));
    }
    EXPECT_EQ(windows, expected);
}

TEST_F(MainWindowSheetsTest, EachRowPresentsOneDialogAndItsClosingClearsWhatOpenedIt)
{
    // Every opener of the table, each with a dialog of its own.
    std::vector<MainWindowSheets::Row> rows = MainWindowSheets::rows(*context);
    QList<QVariant> items;
    int built = 0;
    // Keeps the real openers but swaps in plain dialogs, so that only the binding is tested and
    // rows without a window of their own take part too.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        rows[index].id = QStringLiteral("row%1").arg(index);
        // The id is copied into the closure, while items and built are shared by all rows and
        // start afresh for each one.
        rows[index].make = [&items, &built, id = rows[index].id](QWidget* parent, const QVariant& item) {
            auto* dialog = new QDialog(parent);
            dialog->setObjectName(id);
            items.append(item);
            ++built;
            return dialog;
        };
    }
    // Bound only once the ids and factories are replaced, and once for the whole table, so every
    // row is tried with all the others in place.
    MainWindowSheets::bind(*state, presenter, rows);

    for (const MainWindowSheets::Row& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        built = 0;
        items.clear();
        open(row.opener, 1);
        drainEvents();
        // Stops the test on failure, because the next line uses the current dialog.
        ASSERT_EQ(presenter.current(), row.id);
        EXPECT_TRUE(presenter.currentDialog()->isVisible());
        EXPECT_TRUE(MainWindowSheets::shown(*state, row.opener));

        // Asked again: still one dialog; an item row's dialog shows the new item.
        open(row.opener, 2);
        drainEvents();
        EXPECT_EQ(presenter.current(), row.id);
        // A second request must replace or keep the dialog, not line up another one behind it.
        EXPECT_TRUE(presenter.queued().isEmpty());
        // With items, \"item 1\" then \"item 2\" builds two dialogs. With flags, setting true over
        // true changes nothing, so the first dialog stays and built remains 1.
        if (isItem(row.opener)) {
            EXPECT_EQ(built, 2);
            EXPECT_EQ(items.last(), *MainWindowSheets::shown(*state, row.opener));
            // Without this, a second dialog built from the old item would go unnoticed.
            EXPECT_NE(items.first(), items.last());
        } else {
            EXPECT_EQ(built, 1);
        }
        if (row.id == QStringLiteral("row0"))
            screenshot(window, QStringLiteral("main-window-sheet"));

        // Closed by the user: the opener is cleared, and nothing else shows.
        presenter.currentDialog()->reject();
        drainEvents();
        EXPECT_FALSE(presenter.current());
        EXPECT_FALSE(MainWindowSheets::shown(*state, row.opener));
        // Matters for the sheet opened with media kinds: these must go with it, or they would
        // still be pending after the sheet is closed.
        EXPECT_FALSE(state->pendingScreenScraperMediaPreset());
    }
}

TEST_F(MainWindowSheetsTest, ClearingTheOpenerClosesItsDialogAndRowsWithoutAWindowPresentNothing)
{
    // The second row has neither id nor factory, as a row without a window does.
    std::vector<MainWindowSheets::Row> rows = {
        {Sheet::gameStats, QStringLiteral("stats"),
         [](QWidget* parent, const QVariant&) { return new QDialog(parent); }},
        {Dialog::backupExporter, QString(), {}},
    };
    MainWindowSheets::bind(*state, presenter, rows);

    state->setShowing(Dialog::backupExporter, true);
    drainEvents();
    EXPECT_FALSE(presenter.current());
    // No dialog was presented, so none could close and clear the flag.
    EXPECT_TRUE(state->isShowing(Dialog::backupExporter));

    // The flag of the windowless row is still set here, and must not keep this sheet from showing.
    state->setShowing(Sheet::gameStats, true);
    drainEvents();
    EXPECT_EQ(presenter.current(), QStringLiteral("stats"));
    // The other direction from a user's closing: the state changes first and the dialog follows.
    state->setShowing(Sheet::gameStats, false);
    drainEvents();
    EXPECT_FALSE(presenter.current());
}
