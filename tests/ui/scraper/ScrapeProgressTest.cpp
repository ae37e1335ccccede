#include "ui/scraper/ScrapeProgressDialog.h"

#include "core/AppEventBus.h"
#include "core/AppEvents.h"
#include "scraper/BuiltInDeveloperPair.h"
#include "scraper/LookupNames.h"
#include "scraper/ScreenScraperConfig.h"
#include "scraper/ScreenScraperQuery.h"
#include "scraper/ScreenScraperSystemMapper.h"
#include "scraper/ScreenScraperViewModel.h"
#include "scraper/SystemCategory.h"
#include "support/FakeSecretStore.h"
#include "support/MediaSamples.h"
#include "support/MockScreenScraper.h"
#include "support/QStringPrinter.h"
#include "support/TaskRunner.h"
#include "ui/AlertFit.h"
#include "ui/Icons.h"
#include "ui/WindowContextFixture.h"
#include "ui/WindowPresenter.h"
#include "ui/browser/BrowserModel.h"
#include "ui/browser/CoverCarouselView.h"
#include "ui/browser/GameBrowserView.h"
#include "ui/browser/GameCentrePane.h"
#include "ui/browser/ThumbnailCache.h"
#include "ui/main/ContentView.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowState.h"
#include "ui/scraper/ManualSearchDialog.h"
#include "ui/scraper/ManualSearchResultRow.h"
#include "ui/scraper/ManualSearchRules.h"
#include "ui/scraper/ScrapeOptionsDialog.h"
#include "ui/scraper/ScrapeOptionsPage.h"
#include "ui/scraper/ScrapeOptionsState.h"
#include "ui/scraper/ScrapeProgressDelegate.h"
#include "ui/scraper/ScrapeProgressRowModel.h"
#include "ui/scraper/ScrapeProgressRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Kind = DownloadStatus::Kind;
using ErrorKind = ScreenScraperError::Kind;
using ScrapeProgressRules::Tint;

// A label that guesses its text format would take this for rich text and render bold text and an
// image. The tests expect it back character for character.
const QString unsafeTitle = QStringLiteral("<b>x</b><img src=file:///etc/passwd>");

// Each call draws a new id, so two entries with the same title are different games. A test that
// needs the row to stand for a library game overwrites `game` afterwards, as the manual search
// test does with `missing`.
GameDownloadProgress entry(const QString& title, DownloadStatus status,
                           std::optional<QString> error = std::nullopt)
{
    GameDownloadProgress progress;
    progress.game.id = QUuid::createUuid();
    progress.game.titolo = title;
    progress.status = std::move(status);
    progress.error = std::move(error);
    return progress;
}

// Each pair is a row index and the new state of that row. Rows left out are simply not in
// `changed`, so an empty list makes a report that carries nothing but the totals.
ScreenScraperProgressReport report(const QList<std::pair<qsizetype, GameDownloadProgress>>& rows,
                                   OverallProgress overall = {})
{
    ScreenScraperProgressReport r;
    r.overall = overall;
    for (const auto& [index, progress] : rows)
        r.changed.append({index, progress});
    return r;
}

// The progress fraction is passed apart from the counts and is not derived from them, so a caller
// has to keep the two in step. For 7 games with 1 completed, 3 failed and 1 cancelled, the
// matching fraction is 5 / 7.
OverallProgress totals(int total, int completed, int failed, int cancelled, double progress)
{
    return OverallProgress{total, completed, failed, cancelled, progress};
}

// JSON that does not parse, or that `fromJson` turns down, ends up as a default `SSGame`. A
// mistake in a test's JSON therefore shows as an unexpected name or year, not as a crash on an
// empty optional.
SSGame result(const char* json)
{
    return SSGame::fromJson(QJsonDocument::fromJson(json).object()).value_or(SSGame{});
}

// The sheets over a library in the shell's ROM root, against the stand-in service with the user
// "alice" stored, in a private home.
class ScrapeProgressTest : public WindowContextFixture {
  protected:
    // The order matters: the old variables are saved before they are overwritten, and the private
    // directories are in place before the base fixture runs, so what reads them from then on gets
    // the temporary home.
    void SetUp() override
    {
        // The values are appended in the order of `variables`; `TearDown()` pairs the two lists
        // again by index.
        for (const char* name : variables)
            saved.append(qgetenv(name));
        qputenv("HOME", QFile::encodeName(home.filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        WindowContextFixture::SetUp();
        configureRoot();
        makeContext();
        AppPrefs::setValue(ScreenScraperQuery::baseUrlKey, service.baseUrl());
        // The pair is replaced for the whole process, hence the matching reset in `TearDown()`.
        BuiltInDeveloperPair::replaceForTesting(
            ScreenScraperCredentials{MockScreenScraper::developerId, MockScreenScraper::developerPassword});
        // The service knows the account whether or not the application has it stored. That lets a
        // logged-out test type the same name and password into the login form.
        service.addAccount(QStringLiteral("alice"), MockScreenScraper::Account{password});
        // The flag is read here, once, so a derived fixture has to change it in its constructor.
        // When the assertion fails, GoogleTest skips the test body.
        if (storesAccount) {
            ASSERT_TRUE(runTask(ScreenScraperConfig::saveUserCredentials(QStringLiteral("alice"), password))
                            ->value->ok());
        }
        // The sheets are children of this widget.
        host.resize(900, 800);
        host.show();
    }
    // Tears down from the outside in: the window and the dialogs go before the view models they
    // refer to, and the process-wide overrides are undone once no user interface is left.
    void TearDown() override
    {
        window.reset();
        dialogs.clear();
        models.clear();
        drainEvents();
        // Qt does not carry out `deleteLater()` from a plain `processEvents()` call, so the
        // deferred deletions are delivered by hand. Otherwise objects from this test could live on
        // into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BuiltInDeveloperPair::resetForTesting();
        WindowContextFixture::TearDown();
        // The real environment comes back last, after the base fixture has finished with the
        // private one.
        for (int i = 0; i < saved.size(); ++i)
            qputenv(variables[i], saved[i]);
    }

    // With 5 ms between requests, a batch of several lookups takes little time. The basic request
    // timeout of 5000 ms stays well below the 20000 ms that the tests allow for steps over the
    // network.
    static ScreenScraperViewModel::Environment fast()
    {
        ScreenScraperViewModel::Environment environment;
        environment.timings.spacingWithoutProfile = std::chrono::milliseconds(5);
        environment.timings.spacingSingleThread = std::chrono::milliseconds(5);
        environment.timings.basicRequestTimeout = std::chrono::milliseconds(5000);
        return environment;
    }
    // Waits until the account check is over, so a test starts from a settled login state. The
    // vector shares ownership, and the reference stays valid until `TearDown()` even if another
    // model is added, because the vector holds pointers and not the models.
    ScreenScraperViewModel& makeModel()
    {
        models.push_back(std::make_shared<ScreenScraperViewModel>(library.get(), fast()));
        runTask(models.back()->untilAccountChecked());
        return *models.back();
    }
    // `open()` returns at once, unlike `exec()`, so the test keeps control while the sheet is up.
    // The dialog is built on a reference to `model`, which must stay alive as long as the dialog
    // does.
    ScrapeProgressDialog& sheet(ScreenScraperViewModel& model)
    {
        dialogs.push_back(
            std::make_unique<ScrapeProgressDialog>(model, LocalizationManager::shared(), &host));
        ScrapeProgressDialog& dialog = *dialogs.back();
        dialog.open();
        drainEvents();
        return dialog;
    }
    // A Megadrive game of the library with its ROM file.
    Game addGame(const QString& title)
    {
        // The title doubles as the file name: "Slow 1" gives the ROM "Megadrive/Slow 1.md". Cover
        // and thumbnail names are later checked against that base name.
        const Game added = game(title, addROM(QStringLiteral("Megadrive/") + title + QStringLiteral(".md")),
                                QStringLiteral("Megadrive"), QStringLiteral("genesis_plus_gx_libretro"));
        // `setGames()` is given the whole list, so the new game is appended to the present ones;
        // passing it alone would drop the games added before.
        QList<Game> games = library->games();
        games.append(added);
        library->setGames(games);
        return added;
    }
    // The service knows the record under every name a lookup of `name` may ask for.
    void know(const QString& name, const QJsonObject& record, bool asTerm = false)
    {
        // A system without a mapping falls back to 1 instead of failing here.
        const int system = ScreenScraperSystemMapper::systemID(QStringLiteral("Megadrive")).value_or(1);
        // A typed term and a ROM name are different kinds of lookup input, so the record must be
        // registered as the kind the test will use: `asTerm` for a search by hand, the default for
        // a batch.
        const GameLookupInput input = asTerm ? GameLookupInput::term(name) : GameLookupInput::rom(name, name);
        // The candidates come from the same `LookupNames` code as the application's, so the tests
        // need not spell out the name variants. The one record answers under each of them.
        for (const QString& candidate : LookupNames::of(input).candidates(categorize(system)))
            service.addGame(QStringLiteral("romnom"), candidate,
                            QJsonDocument(record).toJson(QJsonDocument::Compact));
    }
    // Registers a 32 by 32 PNG under `name` and returns the URL to put in a record. A `stallAfter`
    // of 10 holds the answer after its first bytes until `releaseStalled()`, which gives a test a
    // download that is surely still running; the default of -1 lets it through.
    QUrl cover(const QString& name, qsizetype stallAfter = -1)
    {
        CannedResponse response;
        response.body = MediaSamples::image("png", 32, 32);
        response.headers = {{"Content-Type", "image/png"}};
        response.stallAfter = stallAfter;
        return service.serveMedia(name, response);
    }
    // Builds a game as the service describes it, with one name, one date and one box picture. The
    // date is the source of the "(1989)" that a result row shows. The box entry is written even
    // for an empty URL, whereas the wheel entry depends on a valid one.
    static QJsonObject record(const QString& id, const QString& name, const QUrl& box, const QUrl& wheel = {})
    {
        QJsonObject fields{
            {QStringLiteral("id"), id},
            {QStringLiteral("noms"), QJsonArray{QJsonObject{{QStringLiteral("region"), QStringLiteral("wor")},
                                                            {QStringLiteral("text"), name}}}},
            {QStringLiteral("dates"),
             QJsonArray{QJsonObject{{QStringLiteral("region"), QStringLiteral("wor")},
                                    {QStringLiteral("text"), QStringLiteral("1989-09-14")}}}},
            {QStringLiteral("medias"),
             QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("box-2D")},
                                    {QStringLiteral("region"), QStringLiteral("wor")},
                                    {QStringLiteral("url"), box.toString()},
                                    {QStringLiteral("format"), QStringLiteral("png")}}}},
        };
        if (wheel.isValid()) {
            // `toArray()` returns a copy, so the longer array must be inserted again; appending
            // alone would leave `fields` unchanged.
            QJsonArray medias = fields.value(QStringLiteral("medias")).toArray();
            medias.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("wheel")},
                                      {QStringLiteral("region"), QStringLiteral("wor")},
                                      {QStringLiteral("url"), wheel.toString()},
                                      {QStringLiteral("format"), QStringLiteral("png")}});
            fields.insert(QStringLiteral("medias"), medias);
        }
        return fields;
    }
    // Tells whether a request has reached the service, which is the sign that a stalled download
    // has begun. The tests poll it and pass the file name, since just the end of the endpoint is
    // compared.
    bool requested(const QString& suffix) const
    {
        // A single copy of the list supplies both iterators; two separate calls could hand out
        // iterators of different lists.
        const auto calls = service.calls();
        return std::any_of(calls.cbegin(), calls.cend(), [&suffix](const MockScreenScraper::Call& call) {
            return call.endpoint.endsWith(suffix);
        });
    }
    // Clicks the "Search Manually" place of a row.
    static void clickSearchPlace(ScrapeProgressDialog& dialog, int row)
    {
        // The spot is computed from the delegate's geometry and not from a widget. It is clicked
        // whether or not the row offers the button, so a test can also prove that nothing happens
        // there.
        QListView* list = dialog.list();
        // `visualRect()` works in viewport coordinates, so a row out of sight would put the click
        // outside the visible list. Scrolling has to come before the measuring.
        list->scrollTo(dialog.rows()->index(row));
        const QRect rect = list->visualRect(dialog.rows()->index(row));
        const QPoint at = dialog.delegate()->searchButtonRect(rect, list->font()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Finds a widget at any depth by object name and type. A subclass matches as well, so a label
    // can also be fetched as a `QWidget`. The result is null if nothing matches, which makes the
    // object names part of what the dialogs must keep stable.
    template <typename T> static T* part(QWidget* root, const char* name)
    {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

    // Shared by the account on the service, the stored credentials and the text typed into the
    // login form. The three have to agree for a login to succeed.
    inline static const QString password = QStringLiteral("alice-pass");
    // Decides whether `SetUp()` stores alice's credentials; false starts the test logged out.
    bool storesAccount = true;
    QTemporaryDir home;
    FakeSecretStore secrets;
    MockScreenScraper service{QStringLiteral(ZORVANE_TEST_AREA_DIR "/../scraper/fixtures")};
    // Members are destroyed in reverse order, so the dialogs below go before this parent. The
    // other way round, the parent would delete its children and the `unique_ptr`s would then
    // delete them a second time.
    QWidget host;
    // Declared before `dialogs` so that the models outlive them even without the explicit clearing
    // in `TearDown()`.
    std::vector<std::shared_ptr<ScreenScraperViewModel>> models;
    std::vector<std::unique_ptr<ScrapeProgressDialog>> dialogs;
    std::unique_ptr<MainWindow> window;

  private:
    // The variables replaced for the length of a test. `SetUp()` gives each one its own directory,
    // so a new name here needs a line there as well.
    static constexpr const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    // Holds the former values, parallel to `variables` by index.
    QList<QByteArray> saved;
};

} // namespace

// The percentage follows the progress fraction and the rate follows the counts, so the two can
// differ: 9 completed and 1 failed of 10 reads 100% with a rate of 90.
TEST(ScrapeProgressRulesTest, TheTotalsGiveATruncatedPercentageAndARateOnlyAtTheEnd)
{
    struct Case {
        const char* name;
        OverallProgress overall;
        QString percent;
        bool showsRate;
        int rate;
        bool good;
    };
    // The first case separates truncating from rounding, as 0.999 must give 99%, not 100%. The 90
    // and 80 cases enclose the limit for a good rate. The empty batch has a total of 0 and must
    // yield 0 without dividing by it.
    const Case cases[] = {
        {"almost done", totals(1000, 999, 0, 0, 0.999), QStringLiteral("99%"), false, 99, true},
        {"all completed", totals(10, 10, 0, 0, 1.0), QStringLiteral("100%"), true, 100, true},
        {"9 of 10", totals(10, 9, 1, 0, 1.0), QStringLiteral("100%"), true, 90, true},
        {"8 of 10", totals(10, 8, 2, 0, 1.0), QStringLiteral("100%"), true, 80, false},
        {"an empty batch", totals(0, 0, 0, 0, 0.0), QStringLiteral("0%"), false, 0, false},
        {"a third", totals(3, 1, 0, 0, 1.0 / 3), QStringLiteral("33%"), false, 33, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrapeProgressRules::percentText(c.overall), c.percent);
        EXPECT_EQ(ScrapeProgressRules::showsSuccessRate(c.overall), c.showsRate);
        EXPECT_EQ(ScrapeProgressRules::successRate(c.overall), c.rate);
        // The verdict does not depend on the rate being shown: 999 of 1000 is already good at 99
        // while the rate is still hidden.
        EXPECT_EQ(ScrapeProgressRules::successRateIsGood(c.overall), c.good);
    }
    EXPECT_EQ(ScrapeProgressRules::successRateText(totals(10, 9, 1, 0, 1.0)),
              QStringLiteral("Success Rate: 90%"));
}

// A status shows either a spinner or a symbol, so the two spinner cases leave the symbol empty.
// The icon names are also looked up in the icon set, since a right name without a picture would
// still leave a gap in the row.
TEST(ScrapeProgressRulesTest, EachStatusAndMediaTypeHasItsTextAndIcon)
{
    struct Case {
        DownloadStatus status;
        QString text;
        bool spinner;
        QString symbol;
        Tint tint;
    };
    const Case cases[] = {
        {DownloadStatus::downloading(SSMediaType::wheel),
         QStringLiteral("Downloading ") + SSMediaTypes::rawValue(SSMediaType::wheel) + QStringLiteral("..."),
         true,
         {},
         Tint::secondary},
        {DownloadStatus::failed(QStringLiteral("Timeout")), QStringLiteral("Failed: Timeout"), false,
         QStringLiteral("xmark.circle.fill"), Tint::red},
        {DownloadStatus::pending(), QStringLiteral("Pending..."), false, QStringLiteral("circle"),
         Tint::secondary},
        {DownloadStatus::searching(),
         QStringLiteral("Searching on ScreenScraper..."),
         true,
         {},
         Tint::secondary},
        {DownloadStatus::completed(), QStringLiteral("Completed"), false,
         QStringLiteral("checkmark.circle.fill"), Tint::green},
        {DownloadStatus::cancelled(), QStringLiteral("Cancelled"), false,
         QStringLiteral("exclamationmark.circle.fill"), Tint::orange},
    };
    for (const Case& c : cases) {
        // The expected text names the case, so a failure tells which status it came from.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ScrapeProgressRules::statusText(c.status), c.text);
        const ScrapeProgressRules::StatusIcon icon = ScrapeProgressRules::statusIcon(c.status);
        EXPECT_EQ(icon.spinner, c.spinner);
        EXPECT_EQ(icon.symbol, c.symbol);
        EXPECT_EQ(icon.tint, c.tint);
        // Spinner statuses have no symbol to look up.
        if (!icon.symbol.isEmpty()) {
            EXPECT_TRUE(Icons::exists(icon.symbol));
        }
    }

    const std::pair<SSMediaType, ScrapeProgressRules::MediaIcon> media[] = {
        {SSMediaType::boxFront, {QStringLiteral("photo.fill"), Tint::blue}},
        {SSMediaType::box3D, {QStringLiteral("photo.fill"), Tint::blue}},
        {SSMediaType::wheel, {QStringLiteral("photo.badge.checkmark"), Tint::purple}},
        {SSMediaType::video, {QStringLiteral("video.fill"), Tint::red}},
        {SSMediaType::screenshot, {QStringLiteral("camera.fill"), Tint::green}},
        {SSMediaType::titleScreen, {QStringLiteral("textformat.size"), Tint::orange}},
        {SSMediaType::fanart, {QStringLiteral("photo.artframe"), Tint::pink}},
        {SSMediaType::marquee, {QStringLiteral("rectangle.portrait.fill"), Tint::indigo}},
        {SSMediaType::cartridge, {QStringLiteral("memorychip.fill"), Tint::brown}},
        {SSMediaType::manual, {QStringLiteral("book.fill"), Tint::grey}},
    };
    for (const auto& [type, icon] : media) {
        SCOPED_TRACE(SSMediaTypes::rawValue(type).toStdString());
        // Symbol and tint are compared together; several media types would otherwise pass with a
        // wrong colour.
        EXPECT_EQ(ScrapeProgressRules::mediaIcon(type), icon);
        EXPECT_TRUE(Icons::exists(icon.symbol));
    }
    // Both box kinds show the same icon, once each.
    GameDownloadProgress boxes = entry(QStringLiteral("x"), DownloadStatus::completed());
    boxes.mediaDownloaded = {SSMediaType::boxFront, SSMediaType::box3D};
    const QList<ScrapeProgressRules::MediaIcon> icons = ScrapeProgressRules::mediaIcons(boxes);
    // The list is not reduced to distinct icons: two downloaded box pictures give two equal
    // entries, so the row shows how many media arrived.
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(icons.first(), icons.last());
    // Symbol names that the tables above do not return, checked here for being in the icon set.
    for (const char* name : {"magnifyingglass", "magnifyingglass.circle.fill", "doc.text.magnifyingglass",
                             "person.fill", "tag.fill", "exclamationmark.triangle.fill"})
        EXPECT_TRUE(Icons::exists(QString::fromLatin1(name))) << name;
}

// The decision hangs on the kind of error and not on the text. The "local" case fails without
// naming a kind and must not offer the search.
TEST(ScrapeProgressRulesTest, OnlyAGameTheServiceDidNotIdentifyOffersASearchByHand)
{
    struct Case {
        const char* name;
        DownloadStatus status;
        bool offers;
    };
    const Case cases[] = {
        {"not found", DownloadStatus::failed(QStringLiteral("Game not found"), ErrorKind::gameNotFound),
         true},
        {"quota",
         DownloadStatus::failed(QStringLiteral("Daily quota exceeded"), ErrorKind::dailyQuotaExceeded),
         false},
        {"network", DownloadStatus::failed(QStringLiteral("offline"), ErrorKind::networkError), false},
        {"local", DownloadStatus::failed(QStringLiteral("No ROM root")), false},
        {"completed", DownloadStatus::completed(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrapeProgressRules::offersManualSearch(entry(QStringLiteral("x"), c.status)), c.offers);
    }

    // A completed game names the media that failed.
    GameDownloadProgress partial = entry(QStringLiteral("x"), DownloadStatus::completed());
    // Without failed media the text is empty, so there is nothing to name in the row.
    EXPECT_EQ(ScrapeProgressRules::failedMediaNames(partial), QString());
    // The video is listed first, yet the box front is expected first: the names come in a fixed
    // order, whatever order the failures were given in.
    partial.mediaFailed = {SSMediaType::video, SSMediaType::boxFront};
    EXPECT_EQ(ScrapeProgressRules::failedMediaNames(partial), SSMediaTypes::rawValue(SSMediaType::boxFront) +
                                                                  QStringLiteral(", ") +
                                                                  SSMediaTypes::rawValue(SSMediaType::video));
}

// Covers the rules of the manual search without opening a dialog.
TEST(ManualSearchRulesTest, TheButtonTheResultsAreaAndTheTextsOfAResult)
{
    // Each entry holds the term, whether a search is running, and whether the button may be used.
    // White space alone does not count as a term, and a good term is refused while a search is
    // under way.
    const std::tuple<const char*, bool, bool> terms[] = {{"Sonic", false, true},
                                                         {"   ", false, false},
                                                         {"\n\t", false, false},
                                                         {"", false, false},
                                                         {"Sonic", true, false}};
    for (const auto& [term, searching, enabled] : terms)
        EXPECT_EQ(ManualSearchRules::canSearch(QString::fromLatin1(term), searching), enabled) << term;

    using Area = ManualSearchRules::ResultsArea;
    // The first argument says whether there are results, the second whether a search is running.
    // Results win over a running search, so the list does not give way to the spinner while it has
    // something to show.
    EXPECT_EQ(ManualSearchRules::resultsArea(true, true), Area::results);
    EXPECT_EQ(ManualSearchRules::resultsArea(true, false), Area::results);
    EXPECT_EQ(ManualSearchRules::resultsArea(false, true), Area::searching);
    EXPECT_EQ(ManualSearchRules::resultsArea(false, false), Area::empty);

    // The year is optional so that a missing date can be told from a date that yields no year:
    // `QString()` is a present value, `std::nullopt` is none.
    struct Case {
        const char* json;
        QString name;
        std::optional<QString> year;
    };
    // The first case shows that the first listed name wins, not the one of a preferred region:
    // "jp" comes before "wor", so "Bare Knuckle" is expected. Its date "1991-08-02" is cut to
    // "1991". A name entry without a text counts as no name.
    const Case cases[] = {
        {R"({"noms": [{"region": "jp", "text": "Bare Knuckle"}, {"region": "wor", "text": "Streets of Rage"}],
             "dates": [{"region": "jp", "text": "1991-08-02"}]})",
         QStringLiteral("Bare Knuckle"), QStringLiteral("1991")},
        {R"({"noms": [], "dates": [{"text": "1992"}]})", QStringLiteral("Unknown Game"),
         QStringLiteral("1992")},
        {R"({"dates": [{"text": ""}]})", QStringLiteral("Unknown Game"), QString()},
        {R"({"noms": [{"region": "wor"}], "dates": []})", QStringLiteral("Unknown Game"), std::nullopt},
        {R"({"noms": [{"text": "Sonic"}]})", QStringLiteral("Sonic"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const SSGame game = result(c.json);
        EXPECT_EQ(ManualSearchRules::name(game), c.name);
        EXPECT_EQ(ManualSearchRules::year(game), c.year);
    }
    EXPECT_EQ(ManualSearchRules::resultsHeading(1), QStringLiteral("Results (1)"));
    EXPECT_EQ(ManualSearchRules::foundCount(1), QStringLiteral("1 game(s) found"));
    EXPECT_EQ(ManualSearchRules::headerSubtitle(QStringLiteral("Sonic")),
              QStringLiteral("Game not found automatically: 'Sonic'"));
}

// Goes through the life of a sheet: the waiting state before a report, reports with totals alone,
// and then reports that change some of the rows.
TEST_F(ScrapeProgressTest, TheSheetShowsTheTotalsAndKeepsItsRowsInPlace)
{
    ScreenScraperViewModel& model = makeModel();
    ScrapeProgressDialog& dialog = sheet(model);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Download Progress"));
    EXPECT_GE(dialog.width(), ScrapeProgressDialog::minimumWidth);
    // Before the first report there is nothing to count, so the waiting label stands in for the
    // totals and the list. No batch is running either, which is why Done can be used and Cancel is
    // hidden.
    EXPECT_TRUE(part<QLabel>(&dialog, "scrapeProgressInitializing")->isVisible());
    EXPECT_FALSE(part<QWidget>(&dialog, "scrapeProgressOverall")->isVisible());
    EXPECT_FALSE(dialog.list()->isVisible());
    EXPECT_TRUE(part<QPushButton>(&dialog, "scrapeProgressDone")->isEnabled());
    EXPECT_FALSE(part<QPushButton>(&dialog, "scrapeProgressCancel")->isVisible());
    screenshot(dialog, QStringLiteral("scrape-progress-initializing"));

    // The totals as the reports give them.
    struct Case {
        OverallProgress overall;
        QString percent;
        bool rate;
        bool good;
    };
    // In the third case 8 completed, 1 failed and 1 cancelled of 10 give a rate of 80, which is
    // shown but not good. The last case takes the sheet back from 100% to 0%, so labels that
    // merely grow would be caught.
    const Case cases[] = {{totals(1000, 999, 0, 0, 0.999), QStringLiteral("99%"), false, false},
                          {totals(10, 9, 1, 0, 1.0), QStringLiteral("100%"), true, true},
                          {totals(10, 8, 1, 1, 1.0), QStringLiteral("100%"), true, false},
                          {totals(0, 0, 0, 0, 0.0), QStringLiteral("0%"), false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent.toStdString());
        // The report has no rows; the totals alone must be enough to end the waiting state.
        model.applyProgressReport(report({}, c.overall));
        EXPECT_FALSE(part<QLabel>(&dialog, "scrapeProgressInitializing")->isVisible());
        EXPECT_EQ(part<QLabel>(&dialog, "scrapeProgressPercent")->text(), c.percent);
        EXPECT_EQ(part<QLabel>(&dialog, "scrapeProgressCompleted")->text(),
                  QString::number(c.overall.completedGames));
        EXPECT_EQ(part<QLabel>(&dialog, "scrapeProgressFailed")->text(),
                  QString::number(c.overall.failedGames));
        EXPECT_EQ(part<QLabel>(&dialog, "scrapeProgressCancelled")->text(),
                  QString::number(c.overall.cancelledGames));
        EXPECT_EQ(part<QLabel>(&dialog, "scrapeProgressTotal")->text(),
                  QString::number(c.overall.totalGames));
        EXPECT_EQ(part<QWidget>(&dialog, "scrapeProgressRateRow")->isVisible(), c.rate);
        // The icon's verdict matters only while its row is visible.
        if (c.rate) {
            EXPECT_EQ(part<QLabel>(&dialog, "scrapeProgressRateIcon")->property("good").toBool(), c.good);
        }
    }

    // Rows come in once and then change in place, report after report, in any order.
    constexpr int count = 40;
    QList<std::pair<qsizetype, GameDownloadProgress>> first;
    for (int i = 0; i < count; ++i)
        first.append({i, entry(QStringLiteral("Game %1").arg(i), DownloadStatus::pending())});
    // The first report brings in all 40 rows and makes the list visible.
    model.applyProgressReport(report(first, totals(count, 0, 0, 0, 0)));
    // The spies start after the rows have come in, so they see just what the later reports do to
    // an existing list.
    QSignalSpy resets(dialog.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(dialog.rows(), &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(dialog.list()->isVisible());
    ASSERT_EQ(dialog.rows()->rowCount(), count);
    QList<int> order;
    for (int i = 0; i < count; ++i)
        order.append(i);
    // The fixed seed makes a failing sequence repeatable.
    QRandomGenerator random(64);
    const DownloadStatus statuses[] = {DownloadStatus::searching(),
                                       DownloadStatus::downloading(SSMediaType::boxFront),
                                       DownloadStatus::completed(), DownloadStatus::cancelled()};
    for (int round = 0; round < 8; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        // A report touches 7 of the 40 rows. They are drawn at random but sorted afterwards, so
        // the indices within a report ascend while the choice jumps about from report to report.
        QList<int> picked = order.mid(0, 7);
        std::sort(picked.begin(), picked.end());
        QList<std::pair<qsizetype, GameDownloadProgress>> rows;
        // Mixing row and round moves a row on to another status when it is drawn again: row 5 in
        // round 2 gives 7 % 4 = 3, cancelled. The entry also has a new game id, so the row can be
        // recognised by its index alone.
        for (int row : picked)
            rows.append({row, entry(QStringLiteral("Game %1").arg(row), statuses[(row + round) % 4])});
        model.applyProgressReport(report(rows, totals(count, round, 0, 0, round / double(count))));
    }
    // A model reset makes the view drop its selection and current row, so updates must arrive as
    // `dataChanged` and leave the rows where they are.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GT(changes.count(), 0);
    ASSERT_EQ(dialog.rows()->rowCount(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(dialog.rows()->data(dialog.rows()->index(i), Qt::DisplayRole).toString(),
                  QStringLiteral("Game %1").arg(i));
        // Compares addresses, not contents: the row model must hand out the view model's own
        // entry. A private copy could go stale between reports.
        EXPECT_EQ(dialog.rows()->entry(i), &model.gameProgress().at(i));
    }
    drainEvents();
    screenshot(dialog, QStringLiteral("scrape-progress-rows"));
}

// Measures the heights that the view really gives the rows, so delegate and list are tested
// together.
TEST_F(ScrapeProgressTest, EachRowIsAsHighAsWhatItShowsAndGrowsWhenItShowsMore)
{
    ScreenScraperViewModel& model = makeModel();
    ScrapeProgressDialog& dialog = sheet(model);
    GameDownloadProgress withMedia = entry(QStringLiteral("With media"), DownloadStatus::completed());
    withMedia.mediaDownloaded = {SSMediaType::boxFront};
    const GameDownloadProgress failed = entry(
        QStringLiteral("Failed"),
        DownloadStatus::failed(QStringLiteral("Game not found"), ScreenScraperError::Kind::gameNotFound),
        QStringLiteral("Game not found"));
    const GameDownloadProgress pending = entry(QStringLiteral("Pending"), DownloadStatus::pending());
    // Rows 0 and 3 hold the same pending entry. They enclose the taller rows, which shows that a
    // tall neighbour does not stretch a plain row.
    model.applyProgressReport(report({{0, pending}, {1, withMedia}, {2, failed}, {3, pending}}));
    drainEvents();
    const auto height = [&dialog](int row) {
        return dialog.list()->visualRect(dialog.rows()->index(row)).height();
    };
    const QFont font = dialog.list()->font();
    // Padding, title, status, padding and the gap to the next row: far short of the old 120.
    const int titleAndStatus = QFontMetrics(font).height() * 2;
    // Three paddings of 8 and a gap of 8 add 32 to the two text lines. With a font height of 16
    // the limit would be 32 + 32 = 64.
    EXPECT_LE(height(0), titleAndStatus + 3 * 8 + 8);
    EXPECT_EQ(height(3), height(0));
    EXPECT_GT(height(1), height(0));
    EXPECT_GT(height(2), height(1));
    // The rectangle passed to the delegate is a mere sample, used to learn the button's height.
    // The row must hold that button plus 8 pixels above and below.
    EXPECT_GE(dialog.list()->visualRect(dialog.rows()->index(2)).height(),
              dialog.delegate()->searchButtonRect(QRect(0, 0, 600, 100), font).height() + 2 * 8);
    screenshot(dialog, QStringLiteral("scrape-progress-row-heights"));

    // A row that gains media grows; the rows under it move down.
    const int before = height(0);
    const int nextTop = dialog.list()->visualRect(dialog.rows()->index(1)).top();
    GameDownloadProgress grown = withMedia;
    // The row keeps its game and gains the status and media of row 1, so its height should end up
    // equal to that of row 1.
    grown.game = pending.game;
    model.applyProgressReport(report({{0, grown}}));
    // The view may lay out its rows later than the report arrives, so the new height is awaited.
    ASSERT_TRUE(processEventsUntil([&] { return height(0) > before; }));
    EXPECT_EQ(height(0), height(1));
    // The next row moves by exactly the growth. A larger or smaller shift would mean an overlap or
    // a hole between the rows.
    EXPECT_EQ(dialog.list()->visualRect(dialog.rows()->index(1)).top(), nextTop + height(0) - before);
}

// Shows that hiding the sheet and stopping the batch are separate acts: the closing gestures do
// the first, the Cancel button does the second.
TEST_F(ScrapeProgressTest, CancelWhileTheBatchRunsAndDoneOnceItHasEnded)
{
    // Both covers stall after 10 bytes, so the batch cannot finish before the test releases them.
    // The first round adds "Slow 1" with the id 41 and the picture slow1.png.
    for (int i = 1; i <= 2; ++i) {
        const Game added = addGame(QStringLiteral("Slow %1").arg(i));
        know(added.rom,
             record(QString::number(40 + i), added.titolo, cover(QStringLiteral("slow%1.png").arg(i), 10)));
    }
    ScreenScraperViewModel& model = makeModel();
    ScrapeProgressDialog& dialog = sheet(model);
    auto* cancel = part<QPushButton>(&dialog, "scrapeProgressCancel");
    auto* done = part<QPushButton>(&dialog, "scrapeProgressDone");
    // Starts the batch without waiting for it; `batch->done` turns true when it has ended.
    const auto batch = startTask(model.downloadForAllGames());
    // Once the cover request has arrived, the batch is known to be held in the middle of a
    // download.
    ASSERT_TRUE(processEventsUntil([&] { return requested(QStringLiteral("slow1.png")); }, 20000));
    drainEvents();
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_FALSE(done->isEnabled());
    screenshot(dialog, QStringLiteral("scrape-progress-running"));
    // Escape and the close button hide the sheet; the batch runs on.
    const std::vector<std::pair<const char*, std::function<void()>>> closers{
        {"Escape", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"close button", [&] { dialog.close(); }}};
    for (const auto& [name, closeIt] : closers) {
        SCOPED_TRACE(name);
        closeIt();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(model.isDownloading());
        EXPECT_FALSE(batch->done);
        // Opened again so that the next gesture, and after the loop the Cancel button, has a
        // visible sheet to work on.
        dialog.open();
        drainEvents();
    }

    QTest::mouseClick(cancel, Qt::LeftButton);
    // Checked straight after the click, with the download still stalled: the button goes away when
    // cancelling is asked for, not when the batch has ended.
    EXPECT_FALSE(cancel->isVisible());
    // The held answer is let go so that the batch can come to its end.
    service.releaseStalled();
    ASSERT_TRUE(processEventsUntil([&] { return batch->done; }, 20000));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(done->isEnabled());
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // Done accepts the dialog, so its result differs from that of a dismissed sheet.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Fills one sheet with a mix of outcomes and clicks where the search button would be, first on
// rows that must ignore it and then on the row that must react.
TEST_F(ScrapeProgressTest, OnlyAGameNotFoundOffersTheSearchByHandWhichOpensOverTheSheet)
{
    const Game missing = addGame(unsafeTitle);
    ScreenScraperViewModel& model = makeModel();
    ScrapeProgressDialog& dialog = sheet(model);
    // The error's own description serves as the expected text, so the row shows the full wording
    // that a user would get.
    const QString notAnswering =
        ScreenScraperError(ErrorKind::serviceNotAnswering, QStringLiteral("HTTP 503")).description();
    GameDownloadProgress notFound =
        entry(unsafeTitle, DownloadStatus::failed(QStringLiteral("Game not found"), ErrorKind::gameNotFound),
              QStringLiteral("Game not found"));
    // Ties the row to the library's game, so the search it opens can be checked against
    // `missing.id`.
    notFound.game = missing;
    GameDownloadProgress partial = entry(QStringLiteral("Partial"), DownloadStatus::completed());
    partial.mediaDownloaded = {SSMediaType::boxFront, SSMediaType::box3D, SSMediaType::wheel};
    partial.mediaFailed = {SSMediaType::video};
    // The totals match the rows: three failures (0, 1 and 6), one completed, one cancelled. That
    // makes 5 of 7 finished, while one row is downloading and one is waiting.
    model.applyProgressReport(report(
        {{0,
          entry(QStringLiteral("Over quota"),
                DownloadStatus::failed(QStringLiteral("Daily quota exceeded"), ErrorKind::dailyQuotaExceeded),
                QStringLiteral("Daily quota exceeded"))},
         {1, notFound},
         {2, partial},
         {3, entry(QStringLiteral("Busy"), DownloadStatus::downloading(SSMediaType::wheel))},
         {4, entry(QStringLiteral("Waiting"), DownloadStatus::pending())},
         {5,
          entry(QStringLiteral("Stopped"), DownloadStatus::cancelled(), QStringLiteral("Cancelled by user"))},
         {6, entry(QStringLiteral("Service down"),
                   DownloadStatus::failed(notAnswering, ErrorKind::serviceNotAnswering), notAnswering)}},
        totals(7, 1, 3, 1, 5 / 7.0)));
    drainEvents();
    screenshot(dialog, QStringLiteral("scrape-progress-failures"));

    // The quota and not-answering rows have no button where the not-found row has one.
    for (const int row : {0, 6}) {
        clickSearchPlace(dialog, row);
        drainEvents();
        // Both sides are checked: the view model was not asked for a search, and no dialog has
        // come up.
        EXPECT_FALSE(model.showManualSearch()) << row;
        EXPECT_FALSE(dialog.manualSearch()) << row;
    }
    // Scrolled to the last row: the not-answering text in full, without the renaming hint.
    screenshot(dialog, QStringLiteral("scrape-progress-not-answering"));

    clickSearchPlace(dialog, 1);
    ASSERT_TRUE(
        processEventsUntil([&] { return dialog.manualSearch() && dialog.manualSearch()->isVisible(); }));
    ManualSearchDialog* search = dialog.manualSearch();
    EXPECT_EQ(search->parentWidget(), &dialog);
    // The search must carry the game of the clicked row, since the result found will be applied to
    // that game.
    EXPECT_EQ(model.manualSearchGame()->id, missing.id);
    EXPECT_EQ(part<QLineEdit>(search, "manualSearchTerm")->text(), unsafeTitle);
    auto* subtitle = part<QLabel>(search, "manualSearchSubtitle");
    // Plain text is what keeps the markup in the title from being rendered; comparing the text
    // alone would not show this.
    EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(subtitle->text(), QStringLiteral("Game not found automatically: '") + unsafeTitle + u'\'');
    EXPECT_TRUE(part<QLabel>(search, "manualSearchEmpty")->isVisible());
    // Opening the search fills in the term but sends nothing. The request waits for the user to
    // start it.
    EXPECT_TRUE(service.calls().isEmpty());
    screenshot(*search, QStringLiteral("manual-search-opened"));

    // Escape cancels the search by hand.
    QTest::keyClick(part<QLineEdit>(search, "manualSearchTerm"), Qt::Key_Escape);
    // Closing goes through the event loop, so the dialog's disappearance is awaited. The progress
    // sheet beneath it has to stay open.
    ASSERT_TRUE(processEventsUntil([&] { return !dialog.manualSearch(); }));
    EXPECT_FALSE(model.showManualSearch());
    // The term is dropped with the search, so the title of this game does not linger for the next
    // one.
    EXPECT_TRUE(model.manualSearchTerm().isEmpty());
    EXPECT_TRUE(dialog.isVisible());
}

// The library calls the game "Strdr" while the service knows it as "Strider", so just a corrected
// term can find it. Its cover stalls, which keeps the saving state open long enough to be
// examined.
TEST_F(ScrapeProgressTest, TheManualSearchFindsAGameAndAppliesItWhileItsRowsRestInert)
{
    const Game missing = addGame(QStringLiteral("Strdr"));
    know(QStringLiteral("Strider"),
         record(QStringLiteral("77a"), QStringLiteral("Strider"), cover(QStringLiteral("strider.png"), 10)),
         true);
    ScreenScraperViewModel& model = makeModel();
    ScrapeProgressDialog& dialog = sheet(model);
    // The game and the term are set before the flag, because the flag brings up the dialog and the
    // dialog needs both.
    model.setManualSearchGame(missing);
    model.setManualSearchTerm(missing.titolo);
    model.setShowManualSearch(true);
    ASSERT_TRUE(
        processEventsUntil([&] { return dialog.manualSearch() && dialog.manualSearch()->isVisible(); }));
    ManualSearchDialog* search = dialog.manualSearch();
    auto* field = part<QLineEdit>(search, "manualSearchTerm");
    auto* button = part<QPushButton>(search, "manualSearchButton");
    EXPECT_TRUE(button->isEnabled());

    // A blank term: no button, and Return says so under the field.
    field->clear();
    // Typed key by key, so the field's own signals must carry the text to the view model. It
    // arrives there with its blanks; judging them is left to the button's rule.
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_EQ(model.manualSearchTerm(), QStringLiteral("   "));
    EXPECT_FALSE(button->isEnabled());
    // Return in the field works apart from the disabled button, so the blank term has to be caught
    // on this path too.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return part<QLabel>(search, "manualSearchError")->isVisible(); }));
    EXPECT_EQ(part<QLabel>(search, "manualSearchError")->text(),
              QStringLiteral("Please enter a search term"));

    field->clear();
    QTest::keyClicks(field, QStringLiteral("Strider"));
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // Checked before any event is pumped: the button locks within the click itself, which rules
    // out a second search by a quick double click.
    EXPECT_FALSE(button->isEnabled());
    // `resultRows()` stays empty until the answer has been turned into widgets, so this wait
    // covers both the request and the building of the list.
    ASSERT_TRUE(processEventsUntil([&] { return !search->resultRows().isEmpty(); }, 20000));
    // The message about the blank term must not outlive a successful search.
    EXPECT_FALSE(part<QWidget>(search, "manualSearchError")->isVisible());
    EXPECT_EQ(part<QLabel>(search, "manualSearchHeading")->text(), QStringLiteral("Results (1)"));
    EXPECT_EQ(part<QLabel>(search, "manualSearchCount")->text(), QStringLiteral("1 game(s) found"));
    ManualSearchResultRow* row = search->resultRows().first();
    EXPECT_EQ(part<QLabel>(row, "manualSearchResultNumber")->text(), QStringLiteral("1"));
    EXPECT_EQ(part<QLabel>(row, "manualSearchResultName")->text(), QStringLiteral("Strider"));
    // The year is cut from the record's date, "1989-09-14".
    EXPECT_EQ(part<QLabel>(row, "manualSearchResultYear")->text(), QStringLiteral("(1989)"));
    screenshot(*search, QStringLiteral("manual-search-results"));

    // Applying: the rows rest inert until the cover arrives.
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return requested(QStringLiteral("strider.png")); }, 20000));
    EXPECT_TRUE(model.isDownloading());
    EXPECT_TRUE(row->isRowDisabled());
    EXPECT_TRUE(part<QWidget>(search, "manualSearchSaving")->isVisible());
    // Clicks the disabled row once more. The save already under way must still lead to the success
    // alert.
    QTest::mouseClick(row, Qt::LeftButton);
    screenshot(*search, QStringLiteral("manual-search-saving"));
    service.releaseStalled();

    // The outcome shows over the progress sheet once the search has closed.
    ASSERT_TRUE(processEventsUntil([&] { return dialog.successAlert() && !dialog.manualSearch(); }, 20000));
    QMessageBox* success = dialog.successAlert();
    EXPECT_EQ(success->parentWidget(), &dialog);
    EXPECT_EQ(success->windowTitle(), QStringLiteral("Success"));
    EXPECT_EQ(success->text(), QStringLiteral("Download completed successfully!"));
    EXPECT_EQ(success->textFormat(), Qt::PlainText);
    // The cover is named after the ROM, "Strdr", not after the name on the service, "Strider". The
    // library entry has to point to that same file.
    EXPECT_EQ(library->game(missing.id)->immagine, roms() + QStringLiteral("/Covers/Megadrive/Strdr.png"));
    screenshot(*success, QStringLiteral("scrape-progress-success"));
    success->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(processEventsUntil([&] { return !dialog.successAlert(); }));
    // Dismissing the alert also clears the flag and the message in the view model; a flag left set
    // would go on asking for an alert already answered.
    EXPECT_FALSE(model.showSuccess());
    EXPECT_TRUE(model.successMessage().isEmpty());
}

TEST_F(ScrapeProgressTest, EscapeDuringASearchClosesTheSheetAndTheLateAnswerIsHarmless)
{
    const Game missing = addGame(QStringLiteral("Late"));
    CannedResponse held;
    // Wraps the record in the envelope of a service answer by joining text, which lets the whole
    // body be held back as one response.
    held.body = R"({"header": {"success": "true"}, "response": {"jeu": )" +
                QJsonDocument(record(QStringLiteral("9"), QStringLiteral("Late"), QUrl()))
                    .toJson(QJsonDocument::Compact) +
                "}}";
    held.headers = {{"Content-Type", "application/json"}};
    // Stops inside the envelope, so the client has received something but cannot parse it yet.
    held.stallAfter = 10;
    ScreenScraperViewModel& model = makeModel();
    ScrapeProgressDialog& dialog = sheet(model);
    model.setManualSearchGame(missing);
    model.setManualSearchTerm(missing.titolo);
    model.setShowManualSearch(true);
    ASSERT_TRUE(
        processEventsUntil([&] { return dialog.manualSearch() && dialog.manualSearch()->isVisible(); }));
    // The dialog is deleted while the test still refers to it. `QPointer` turns null at that
    // moment, whereas a raw pointer would dangle.
    QPointer<ManualSearchDialog> search = dialog.manualSearch();
    // The search's first request is held mid-answer.
    service.script(held);
    QTest::mouseClick(part<QPushButton>(search, "manualSearchButton"), Qt::LeftButton);
    // Both conditions are needed: the view model is searching, and the request has really reached
    // the service and is being held there.
    ASSERT_TRUE(processEventsUntil([&] { return model.isSearching() && !service.calls().isEmpty(); }, 20000));
    EXPECT_TRUE(part<QLabel>(search, "manualSearchSearching")->isVisible());
    EXPECT_TRUE(part<QWidget>(search, "manualSearchSpinner")->isVisible());
    screenshot(*search, QStringLiteral("manual-search-searching"));

    QTest::keyClick(search.data(), Qt::Key_Escape);
    // Waits for the dialog to be destroyed, not just hidden, so the answer released below finds no
    // dialog left.
    ASSERT_TRUE(processEventsUntil([&] { return !search; }));
    EXPECT_FALSE(model.showManualSearch());
    service.releaseStalled();
    // The view model finishes the search without its dialog. After that, pending events are run to
    // see that the late answer does not open the dialog again.
    ASSERT_TRUE(processEventsUntil([&] { return !model.isSearching(); }, 20000));
    drainEvents();
    EXPECT_FALSE(dialog.manualSearch());
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ScrapeProgressTest, AOneGameRunShowsOverTheMainWindowAndANewViewModelReplacesTheOldOne)
{
    library->setCacheWarm(true);
    window = std::make_unique<MainWindow>([] { return false; });
    auto* page = new ContentView(*context, window->frontendState(*context), window->presenter());
    window->resize(1280, 800);
    window->showPage(page);
    window->show();
    MainWindowState& state = page->state();
    // Asks the presenter anew on each call, because the sheet changes during the test. The cast
    // gives null when another kind of dialog is showing.
    const auto shown = [this] {
        return qobject_cast<ScrapeProgressDialog*>(window->presenter().currentDialog());
    };

    // Made directly and not by `makeModel()`, since the window state is given the shared pointer
    // itself.
    auto first = std::make_shared<ScreenScraperViewModel>(library.get(), fast());
    state.setScrapeProgressModel(first);
    ASSERT_TRUE(processEventsUntil([&] { return shown() && shown()->isVisible(); }));
    // The first sheet may be deleted when it is replaced, so it is followed with a `QPointer`.
    QPointer<ScrapeProgressDialog> firstSheet = shown();
    EXPECT_EQ(firstSheet->parentWidget(), window.get());
    EXPECT_EQ(window->presenter().current(), ScrapeProgressDialog::sheetId);
    first->applyProgressReport(report({{0, entry(QStringLiteral("First"), DownloadStatus::completed())}}));
    // Gives the first sheet a row, so that the check for 0 rows further down can tell the two
    // sheets apart.
    EXPECT_EQ(firstSheet->rows()->rowCount(), 1);

    auto second = std::make_shared<ScreenScraperViewModel>(library.get(), fast());
    state.setScrapeProgressModel(second);
    // A visible sheet is not enough, as the first one may still be up; the wait is for a different
    // one.
    ASSERT_TRUE(processEventsUntil([&] { return shown() && shown() != firstSheet && shown()->isVisible(); }));
    // The new sheet reads from the second view model, so the row of the first must not appear in
    // it.
    EXPECT_EQ(shown()->rows()->rowCount(), 0);
    drainEvents();
    screenshot(*window, QStringLiteral("scrape-progress-one-game"));

    QTest::mouseClick(part<QPushButton>(shown(), "scrapeProgressDone"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !window->presenter().current(); }));
    // Done also clears the model from the window state, not just the dialog from the screen.
    EXPECT_FALSE(state.scrapeProgressModel());
}

// Sheets can be closed and opened while one batch goes on. The stalled cover keeps that batch
// running through both rounds of the loop.
TEST_F(ScrapeProgressTest, ClosingTheSheetLeavesTheBatchRunningAndTheMenuShowsItAgain)
{
    const Game slow = addGame(QStringLiteral("Slow"));
    know(slow.rom, record(QStringLiteral("50"), slow.titolo, cover(QStringLiteral("slow.png"), 10)));
    library->setCacheWarm(true);
    window = std::make_unique<MainWindow>([] { return false; });
    auto* page = new ContentView(*context, window->frontendState(*context), window->presenter());
    window->resize(1280, 800);
    window->showPage(page);
    window->show();
    const auto options = [this] {
        return qobject_cast<ScrapeOptionsDialog*>(window->presenter().currentDialog());
    };
    // The progress sheet belongs to the options page and not to the presenter, so it is reached
    // through the options dialog. The result is null while the options are closed.
    const auto progress = [&] {
        return options() ? qobject_cast<ScrapeProgressDialog*>(options()->page().progressSheet()) : nullptr;
    };

    // Posts the event that the menu command stands for, so the test needs no menu.
    AppEventBus::post(AppEvent::updateCoversOnline);
    // The options load over several events, and `click()` on a disabled button does nothing. The
    // wait therefore includes the start button being enabled.
    ASSERT_TRUE(processEventsUntil([&] {
        return options() && options()->page().hasOptions() &&
               part<QPushButton>(options(), "scrapeStart")->isEnabled();
    }));
    // Kept beyond the life of the options dialog, to prove at each reopening that the same view
    // model is in use and no second batch has taken its place.
    ScreenScraperViewModel* running = &options()->page().state().model();
    part<QPushButton>(options(), "scrapeStart")->click();
    ASSERT_TRUE(processEventsUntil([&] { return requested(QStringLiteral("slow.png")); }, 20000));
    // The row follows the game past "Pending..." while its download hangs.
    ASSERT_TRUE(processEventsUntil([&] {
        return running->gameProgress().size() == 1 &&
               running->gameProgress().first().status == DownloadStatus::downloading(SSMediaType::boxFront);
    }));

    const std::vector<std::pair<const char*, std::function<void(QDialog&)>>> closers{
        {"close button", [](QDialog& sheet) { sheet.close(); }},
        {"Escape", [](QDialog& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }}};
    for (const auto& [name, closeIt] : closers) {
        SCOPED_TRACE(name);
        // Fetched anew in each round, because reopening may have made a new sheet. The `QPointer`
        // also covers a sheet that is deleted on closing, which is why the wait below accepts null
        // as well as hidden.
        QPointer<ScrapeProgressDialog> sheet = progress();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(processEventsUntil([&] { return sheet->isVisible() && sheet->rows()->rowCount() == 1; }));
        // Done stays locked while the batch runs, so the way out is to close the sheet or to
        // cancel.
        EXPECT_FALSE(part<QPushButton>(sheet, "scrapeProgressDone")->isEnabled());
        closeIt(*sheet);
        ASSERT_TRUE(processEventsUntil([&] { return !sheet || !sheet->isVisible(); }));
        EXPECT_TRUE(running->isDownloading());
        // Closing the progress sheet must leave the options beneath it open.
        ASSERT_TRUE(options());

        // The options close too; the menu brings the running batch back.
        QTest::mouseClick(part<QPushButton>(options(), "scrapeDone"), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return !window->presenter().current(); }));
        EXPECT_TRUE(running->isDownloading());
        // The same command that started the scraping now has to lead back to the running batch,
        // with its progress sheet already open over the options.
        AppEventBus::post(AppEvent::updateCoversOnline);
        ASSERT_TRUE(processEventsUntil([&] { return progress() && progress()->isVisible(); }));
        EXPECT_EQ(&options()->page().state().model(), running);
        // The reopened sheet shows the row at once, read from the running view model without
        // waiting for another report.
        EXPECT_EQ(progress()->rows()->rowCount(), 1);
    }
    drainEvents();
    screenshot(*progress(), QStringLiteral("scrape-progress-reopened"));

    // The batch can still be cancelled from the reopened sheet. Releasing the held cover then lets
    // it end.
    QTest::mouseClick(part<QPushButton>(progress(), "scrapeProgressCancel"), Qt::LeftButton);
    service.releaseStalled();
    ASSERT_TRUE(processEventsUntil([&] { return !running->isDownloading(); }, 20000));
    EXPECT_TRUE(part<QPushButton>(progress(), "scrapeProgressDone")->isEnabled());
}

namespace {

// The main window over three Megadrive games, logged out of the service.
class ScrapeEndToEndTest : public ScrapeProgressTest {
  protected:
    // The constructor is the right place, because GoogleTest runs it before `SetUp()`, where the
    // flag is read.
    ScrapeEndToEndTest() { storesAccount = false; }
};

} // namespace

// Follows one library through the whole path: login, batch, manual search, files on disk and the
// open browser. Two games are known under their ROM names, while "Strdr" can be found just by the
// typed term "Strider".
TEST_F(ScrapeEndToEndTest, ABatchFromTheMenuThenASearchByHandBringTheMediaIntoTheBrowser)
{
    const Game sonic = addGame(QStringLiteral("Sonic"));
    const Game columns = addGame(QStringLiteral("Columns"));
    const Game strider = addGame(QStringLiteral("Strdr"));
    library->replaceAll(library->games(), true);
    // The library file has to exist before scraping begins, as its contents are read again at the
    // end to see the covers recorded.
    ASSERT_TRUE(processEventsUntil([this] { return QFile::exists(libraryPath()); }));
    // Registers a box picture and a wheel picture under one base name and returns their URLs in
    // that order.
    const auto pictures = [this](const QString& base) {
        return std::pair{cover(base + QStringLiteral("-box.png")),
                         cover(base + QStringLiteral("-wheel.png"))};
    };
    const auto [sonicBox, sonicWheel] = pictures(QStringLiteral("sonic"));
    know(sonic.rom, record(QStringLiteral("1"), QStringLiteral("Sonic the Hedgehog"), sonicBox, sonicWheel));
    const auto [columnsBox, columnsWheel] = pictures(QStringLiteral("columns"));
    know(columns.rom, record(QStringLiteral("2"), QStringLiteral("Columns"), columnsBox, columnsWheel));
    const auto [striderBox, striderWheel] = pictures(QStringLiteral("strider"));
    know(QStringLiteral("Strider"),
         record(QStringLiteral("3a"), QStringLiteral("Strider"), striderBox, striderWheel), true);

    // The browser of the system, with no pictures yet.
    library->setCacheWarm(true);
    window = std::make_unique<MainWindow>([] { return false; });
    auto* page = new ContentView(*context, window->frontendState(*context), window->presenter());
    window->resize(1280, 800);
    window->showPage(page);
    window->show();
    ASSERT_TRUE(processEventsUntil([page] { return page->browser(); }));
    GameBrowserView* browser = page->browser();
    // Selecting Sonic makes the centre pane follow this game, so the change of its cover can be
    // watched without reopening the browser.
    browser->model().selectGame(sonic.id);
    const QSize rowPicture(64, 64);
    // `known` says that the cache has an answer for this ROM, and a null image then means that
    // there is no picture. The two must be read together.
    const auto thumbnail = [browser, rowPicture](const QString& rom) {
        return browser->thumbnails().picture(rom, rowPicture, false);
    };
    // Without waiting for `known` and for the end of the cover search, the empty results checked
    // next could merely mean that nothing had been looked up yet.
    ASSERT_TRUE(processEventsUntil(
        [&] { return thumbnail(sonic.rom).known && !browser->centrePane()->cover()->isSearching(); }));
    EXPECT_TRUE(thumbnail(sonic.rom).image.isNull());
    EXPECT_FALSE(browser->centrePane()->cover()->coverPath());
    screenshot(*window, QStringLiteral("scrape-e2e-1-browser-before"));

    // The covers command opens the options with covers only; logos on, then log in.
    AppEventBus::post(AppEvent::updateCoversOnline);
    const auto options = [this] {
        return qobject_cast<ScrapeOptionsDialog*>(window->presenter().currentDialog());
    };
    ASSERT_TRUE(processEventsUntil([&] { return options() && options()->page().state().hasAppeared(); }));
    // The raw pointer is good until the options are closed near the end; the code after that no
    // longer uses it.
    ScrapeOptionsDialog* sheet = options();
    ASSERT_TRUE(processEventsUntil([&] { return part<QWidget>(sheet, "scrapeLoginForm")->isVisible(); }));
    // These are the credentials that `SetUp()` registered on the service but did not store in the
    // application.
    QTest::keyClicks(part<QLineEdit>(sheet, "scrapeUsername"), QStringLiteral("alice"));
    QTest::keyClicks(part<QLineEdit>(sheet, "scrapePassword"), password);
    screenshot(*sheet, QStringLiteral("scrape-e2e-2-login"));
    QTest::mouseClick(part<QPushButton>(sheet, "scrapeLogin"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil(
        [&] { return sheet->page().hasOptions() && part<QWidget>(sheet, "scrapeOptions")->isVisible(); }));
    auto* logos = part<QCheckBox>(sheet, "scrapeLogos");
    EXPECT_TRUE(part<QCheckBox>(sheet, "scrapeCovers")->isChecked());
    EXPECT_FALSE(logos->isChecked());
    logos->click();
    // The checkbox has to reach the view model, since the batch takes its choices from there and
    // not from the widgets.
    ScreenScraperViewModel& model = sheet->page().state().model();
    EXPECT_TRUE(model.downloadLogos());
    EXPECT_FALSE(model.downloadVideos());
    screenshot(*sheet, QStringLiteral("scrape-e2e-3-options"));

    // Start: the progress sheet opens over the options and the rows reach their end.
    part<QPushButton>(sheet, "scrapeStart")->click();
    // Fetched right after the click, without pumping events: starting the batch must open the
    // sheet straight away.
    auto* progress = qobject_cast<ScrapeProgressDialog*>(sheet->page().progressSheet());
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->parentWidget(), &sheet->page());
    ASSERT_TRUE(processEventsUntil(
        [&] {
            // `isDownloading()` is also false before a batch begins, so the totals must exist and
            // have reached 1 as well.
            return !model.isDownloading() && model.overallProgress() &&
                   model.overallProgress()->currentProgress >= 1;
        },
        60000));
    ASSERT_EQ(progress->rows()->rowCount(), 3);
    // Finds the row by game id, so the test does not depend on the order in which the batch lists
    // the games.
    int missed = -1;
    for (int row = 0; row < 3; ++row)
        if (progress->rows()->entry(row)->game.id == strider.id)
            missed = row;
    // An assertion, because `missed` is used as a row index from here on and -1 would not be a
    // valid one.
    ASSERT_GE(missed, 0);
    EXPECT_TRUE(progress->rows()->entry(missed)->status.isGameNotFound());
    EXPECT_EQ(part<QLabel>(progress, "scrapeProgressCompleted")->text(), QStringLiteral("2"));
    EXPECT_EQ(part<QLabel>(progress, "scrapeProgressFailed")->text(), QStringLiteral("1"));
    EXPECT_FALSE(part<QPushButton>(progress, "scrapeProgressCancel")->isVisible());
    drainEvents();
    screenshot(*progress, QStringLiteral("scrape-e2e-4-batch-ended"));

    // The missed game by hand.
    clickSearchPlace(*progress, missed);
    ASSERT_TRUE(processEventsUntil(
        [&] { return progress->manualSearch() && progress->manualSearch()->isVisible(); }));
    ManualSearchDialog* search = progress->manualSearch();
    auto* field = part<QLineEdit>(search, "manualSearchTerm");
    EXPECT_EQ(field->text(), QStringLiteral("Strdr"));
    // The field comes filled with "Strdr"; typing without clearing it would add to that text.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Strider"));
    QTest::mouseClick(part<QPushButton>(search, "manualSearchButton"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !search->resultRows().isEmpty(); }, 20000));
    screenshot(*search, QStringLiteral("scrape-e2e-5-search"));
    QTest::mouseClick(search->resultRows().first(), Qt::LeftButton);
    // The alert appears over the progress sheet, so the wait also requires the search dialog
    // between them to be gone.
    ASSERT_TRUE(
        processEventsUntil([&] { return progress->successAlert() && !progress->manualSearch(); }, 20000));
    EXPECT_EQ(progress->successAlert()->text(), QStringLiteral("Download completed successfully!"));
    screenshot(*progress->successAlert(), QStringLiteral("scrape-e2e-6-success"));
    progress->successAlert()->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(processEventsUntil([&] { return !progress->successAlert(); }));
    // The sheets are closed from the inside out, progress first and options next. Each step is
    // awaited, since the one below can be used only when the one above has gone.
    QTest::mouseClick(part<QPushButton>(progress, "scrapeProgressDone"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->page().progressSheet(); }));
    QTest::mouseClick(part<QPushButton>(sheet, "scrapeDone"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !window->presenter().current(); }));

    // The files, the library file and the browser.
    for (const Game& scraped : {sonic, columns, strider}) {
        // The base name drops the folder and the last suffix, so "Megadrive/Sonic.md" becomes
        // "Sonic". Strider's files are therefore expected under "Strdr".
        const QString base = QFileInfo(scraped.rom).completeBaseName();
        SCOPED_TRACE(base.toStdString());
        const QString coverFile =
            roms() + QStringLiteral("/Covers/Megadrive/") + base + QStringLiteral(".png");
        EXPECT_TRUE(QFile::exists(coverFile));
        EXPECT_TRUE(QFile::exists(roms() + QStringLiteral("/Thumbs/Megadrive/") + base +
                                  QStringLiteral("_thumb.png")));
        // The library may be written later than the alert appears, so the file is opened and
        // parsed afresh at each attempt. A file that cannot be opened, or that does not yet parse,
        // yields no match and is simply tried again.
        EXPECT_TRUE(processEventsUntil([&] {
            QFile file(libraryPath());
            if (!file.open(QIODevice::ReadOnly))
                return false;
            for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
                const std::optional<Game> stored = Game::fromJson(value.toObject());
                // The id decides which stored game is meant; its picture path must then equal the
                // cover file checked above.
                if (stored && stored->id == scraped.id)
                    return stored->immagine == coverFile;
            }
            return false;
        }));
    }
    // The selection has not changed since the start, so the new cover must reach the open pane by
    // itself.
    ASSERT_TRUE(processEventsUntil([&] {
        return browser->centrePane()->cover()->coverPath() ==
               roms() + QStringLiteral("/Covers/Megadrive/Sonic.png");
    }));
    // The cache had already answered "no picture" for this ROM, so that earlier answer has to be
    // discarded before an image can appear.
    ASSERT_TRUE(processEventsUntil(
        [&] { return thumbnail(sonic.rom).known && !thumbnail(sonic.rom).image.isNull(); }));
    drainEvents();
    screenshot(*window, QStringLiteral("scrape-e2e-7-browser-after"));
}

// The sheet's outcome alerts are as wide as every other alert, with a short text too.
TEST_F(ScrapeProgressTest, TheOutcomeAlertsAreAsWideAsOtherAlerts)
{
    ScreenScraperViewModel& model = makeModel();
    ScrapeProgressDialog& dialog = sheet(model);
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? QPalette(QColor(53, 53, 53), QColor(42, 42, 42))
                                      : QPalette(QColor(239, 239, 239)));
        // The alert is fetched through a function and not stored, because it comes into being
        // after `show` and is gone again after Ok.
        const struct {
            const char* name;
            std::function<void()> show;
            std::function<QMessageBox*()> alert;
        } cases[] = {
            {"error", [&] { model.setShowError(true); }, [&] { return dialog.errorAlert(); }},
            {"success", [&] { model.setShowSuccess(true); }, [&] { return dialog.successAlert(); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            // Sets the flag without giving a message, so the width cannot come from a long text
            // and must come from the minimum.
            c.show();
            ASSERT_TRUE(processEventsUntil([&] { return c.alert() && c.alert()->isVisible(); }));
            drainEvents();
            EXPECT_GE(c.alert()->width(), AlertFit::minimumWidth);
            // The names tell the pictures apart, for example "scrape-progress-alert-error-dark".
            screenshot(*c.alert(), QStringLiteral("scrape-progress-alert-%1-%2")
                                       .arg(QLatin1String(c.name), dark ? u"dark" : u"light"));
            c.alert()->button(QMessageBox::Ok)->click();
            // The alert has to be gone before the next case, or its width could be taken for that
            // of the following one.
            ASSERT_TRUE(processEventsUntil([&] { return !c.alert(); }));
        }
    }
    QApplication::setPalette(original);
}
