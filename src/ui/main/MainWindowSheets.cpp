/*
 * Holds the table that ties what the main window's state can ask for to sheets of the presenter,
 * and keeps the two in step. rows() builds the table, and bind() registers its factories and
 * connects both directions. A change in the state goes through shown(), which decides between
 * presenting and dismissing. A sheet that closes comes back through reset(), which clears its
 * opener in the state. Sheets without a factory here must be registered by others under the same
 * id, as MainWindowDialogs does for the alerts and file panels.
 */
#include "ui/main/MainWindowSheets.h"

#include "platform/LocalFileSystem.h"
#include "scraper/ScreenScraperViewModel.h"
#include "ui/AppContext.h"
#include "ui/enrich/WikidataEnrichPresenter.h"
#include "ui/help/HelpPages.h"
#include "ui/install/BIOSImportSheet.h"
#include "ui/install/RetroArchInstallSheet.h"
#include "ui/main/LoadingView.h"
#include "ui/main/MainWindowDialogs.h"
#include "ui/manage/SimpleGameManagementView.h"
#include "ui/scraper/ScrapeOptionsDialog.h"
#include "ui/scraper/ScrapeProgressDialog.h"
#include "ui/stats/GameStatsView.h"

#include <QMetaEnum>

namespace MainWindowSheets {

namespace {

using Sheet = MainWindowState::Sheet;
using Dialog = MainWindowState::Dialog;
using Message = MainWindowState::Message;

// Adds a bare row for each value of the enum, without id or factory. A value that is never filled
// keeps its empty id, and bind() passes over it.
template <typename Enum> void appendEach(std::vector<Row>& rows)
{
    const QMetaEnum values = QMetaEnum::fromType<Enum>();
    for (int index = 0; index < values.keyCount(); ++index)
        rows.push_back(Row{Enum(values.value(index)), {}, {}});
}

// An absent value becomes an invalid variant, while a present but empty one, such as an empty
// text, stays valid. shown() depends on that difference.
template <typename T> QVariant itemOf(const std::optional<T>& item)
{
    return item ? QVariant::fromValue(*item) : QVariant();
}

} // namespace

// Starts with a row for each opener and then fills them in. The factories keep a reference to the
// context, so it must outlive the presenter's use of them.
std::vector<Row> rows(AppContext& context)
{
    std::vector<Row> all;
    appendEach<Sheet>(all);
    appendEach<Dialog>(all);
    appendEach<Message>(all);
    // These openers are listed by hand, unlike the three enums above. A new one needs its row
    // here, because fill() changes existing rows and adds none.
    all.push_back(Row{Item::coreInstall, {}, {}});
    all.push_back(Row{Item::biosImport, {}, {}});
    all.push_back(Row{Item::scrapeProgress, {}, {}});

    // Replaces the row of the opener and does nothing if there is none. The factory is moved
    // inside the loop, which is sound because an opener has a single row.
    const auto fill = [&all](const Opener& opener, const QString& id, WindowPresenter::Factory make) {
        for (Row& row : all)
            if (row.opener == opener)
                row = Row{opener, id, std::move(make)};
    };
    fill(Sheet::manualScan, manualScanSheet,
         [&context](QWidget* window, const QVariant&) { return new LoadingView(context.library, window); });
    // An empty factory means the sheet is registered elsewhere; this row just lets the state's
    // flag present and dismiss it by id.
    fill(Sheet::wikidataEnrich, WikidataEnrichPresenter::sheetId, {});
    // The help pages are the application's sheets; the window shows them when asked.
    fill(Sheet::setupGuide, HelpPages::setupGuide, {});
    fill(Sheet::libraryStructureGuide, HelpPages::libraryStructureGuide, {});
    fill(Sheet::supportPrivacy, HelpPages::supportPrivacy, {});
    fill(Sheet::screenScraperSettings, ScrapeOptionsDialog::sheetId,
         [&context](QWidget* window, const QVariant& item) {
             // No valid item means the sheet was opened without a preset, which the dialog must be
             // able to tell from a preset of no kinds.
             std::optional<ScreenScraperMediaKinds> preset;
             if (item.isValid())
                 preset = item.value<ScreenScraperMediaKinds>();
             return new ScrapeOptionsDialog(
                 context.library, context.localization, preset,
                 [&context](QWidget* parent, ScreenScraperViewModel& model) {
                     // The options dialog gets this function to make the progress dialog itself,
                     // so it needs no knowledge of how that one is built.
                     return new ScrapeProgressDialog(model, context.localization, parent);
                 },
                 {}, window);
         });
    // The item is dereferenced unchecked. That relies on shown(), which reports a null model as
    // not shown, so bind() never presents this sheet without one.
    fill(Item::scrapeProgress, ScrapeProgressDialog::sheetId,
         [&context](QWidget* window, const QVariant& item) {
             return new ScrapeProgressDialog(*item.value<std::shared_ptr<ScreenScraperViewModel>>(),
                                             context.localization, window);
         });
    fill(Sheet::gameStats, GameStatsView::sheetId, [&context](QWidget* window, const QVariant&) {
        return new GameStatsView(context.library, context.localization, window);
    });
    fill(Sheet::retroArchInstaller, RetroArchInstallSheet::sheetId,
         [&context](QWidget* window, const QVariant&) {
             return new RetroArchInstallSheet(RetroArchInstallTarget::retroArch(), context.localization,
                                              window);
         });
    // The same sheet class as the RetroArch installer, with a core as its target. Its own id keeps
    // the two apart in the presenter.
    fill(Item::coreInstall, RetroArchInstallSheet::coreSheetId,
         [&context](QWidget* window, const QVariant& item) {
             const auto target = RetroArchInstallTarget::core(item.value<CoreInstallRequest>().coreFileName);
             return new RetroArchInstallSheet(target, context.localization, window);
         });
    fill(Item::biosImport, BIOSImportSheet::sheetId, [&context](QWidget* window, const QVariant& item) {
        const auto request = item.value<BIOSImportRequest>();
        return new BIOSImportSheet(request.system, request.expectedFileNames, context.localization, nullptr,
                                   window);
    });
    // The alerts and the library's file panels: MainWindowDialogs registers them.
    for (Row& row : all) {
        // Sets the id and leaves the factory empty, so bind() does not register these sheets a
        // second time.
        if (const auto* dialog = std::get_if<Dialog>(&row.opener))
            row.id = MainWindowDialogs::sheetId(*dialog);
        else if (const auto* message = std::get_if<Message>(&row.opener))
            row.id = MainWindowDialogs::sheetId(*message);
    }
    fill(Sheet::gameManagement, SimpleGameManagementView::sheetId,
         [&context](QWidget* window, const QVariant&) {
             return new SimpleGameManagementView(context.library, context.localization,
                                                 LocalFileSystem::shared(), window);
         });
    return all;
}

// The outer optional says whether the sheet should be open, the variant inside it what to open it
// with. An invalid variant in a filled optional therefore means open, without an item.
std::optional<QVariant> shown(const MainWindowState& state, const Opener& opener)
{
    if (const auto* sheet = std::get_if<Sheet>(&opener)) {
        if (!state.isShowing(*sheet))
            return std::nullopt;
        // The one flag with an item beside it: the flag decides whether the sheet shows, and the
        // preset may be absent.
        if (*sheet == Sheet::screenScraperSettings)
            return itemOf(state.pendingScreenScraperMediaPreset());
        return QVariant();
    }
    if (const auto* dialog = std::get_if<Dialog>(&opener))
        return state.isShowing(*dialog) ? std::optional<QVariant>(QVariant()) : std::nullopt;
    // For the remaining openers the item is itself the switch: they show as long as it is there. A
    // message with an empty text is still a valid item, so its alert opens and falls back to its
    // own wording.
    std::optional<QVariant> item;
    if (const auto* message = std::get_if<Message>(&opener))
        item = itemOf(state.message(*message));
    else if (std::get<Item>(opener) == Item::coreInstall)
        item = itemOf(state.coreInstallRequest());
    else if (std::get<Item>(opener) == Item::scrapeProgress)
        item = state.scrapeProgressModel() ? QVariant::fromValue(state.scrapeProgressModel()) : QVariant();
    else
        item = itemOf(state.biosImportRequest());
    if (!item->isValid())
        return std::nullopt;
    return item;
}

// The counterpart of shown(): after it, shown() gives nothing for the opener. It covers the same
// openers, so a new one has to be added to both.
void reset(MainWindowState& state, const Opener& opener)
{
    if (const auto* sheet = std::get_if<Sheet>(&opener)) {
        // The flag goes down before the preset is cleared. The other way round, the preset's
        // change would be followed while the flag is still up, and the sheet just closed would be
        // presented again.
        state.setShowing(*sheet, false);
        if (*sheet == Sheet::screenScraperSettings)
            state.setPendingScreenScraperMediaPreset(std::nullopt);
    } else if (const auto* dialog = std::get_if<Dialog>(&opener))
        state.setShowing(*dialog, false);
    else if (const auto* message = std::get_if<Message>(&opener))
        state.setMessage(*message, std::nullopt);
    else if (std::get<Item>(opener) == Item::coreInstall)
        state.setCoreInstallRequest(std::nullopt);
    else if (std::get<Item>(opener) == Item::scrapeProgress)
        state.setScrapeProgressModel(nullptr);
    else
        state.setBIOSImportRequest(std::nullopt);
}

// Call it once for a state and presenter, since each call adds another set of connections. The
// presenter and state serve as the connections' contexts, so these end when either goes.
void bind(MainWindowState& state, WindowPresenter& presenter, const std::vector<Row>& rows)
{
    std::vector<Row> windowed;
    for (const Row& row : rows) {
        if (row.id.isEmpty())
            continue;
        // Rows without a factory are still followed below, but not registered here.
        if (row.make)
            presenter.registerSheet(row.id, row.make, {});
        // The handlers keep copies of this list, so the caller's rows need not live on after the
        // call.
        windowed.push_back(row);
    }
    // The row of an opener that changed follows it: presented with its item, or dismissed.
    const auto follow = [&state, &presenter, windowed](const Opener& opener) {
        for (const Row& row : windowed) {
            if (row.opener != opener)
                continue;
            if (const std::optional<QVariant> item = shown(state, opener))
                presenter.present(row.id, *item);
            else
                presenter.dismiss(row.id);
        }
    };
    // The signal's bool is ignored; follow() reads the state afresh, so what is presented matches
    // the state at that moment.
    QObject::connect(&state, &MainWindowState::sheetChanged, &presenter,
                     [follow](Sheet sheet, bool) { follow(sheet); });
    QObject::connect(&state, &MainWindowState::dialogChanged, &presenter,
                     [follow](Dialog dialog, bool) { follow(dialog); });
    QObject::connect(&state, &MainWindowState::messageChanged, &presenter,
                     [follow](Message message) { follow(message); });
    // A preset changed while the sheet is up presents it again with the new item; one set before
    // the flag is raised leads to a dismissal, and the flag's own change then opens the sheet.
    QObject::connect(&state, &MainWindowState::pendingScreenScraperMediaPresetChanged, &presenter,
                     [follow] { follow(Sheet::screenScraperSettings); });
    QObject::connect(&state, &MainWindowState::coreInstallRequestChanged, &presenter,
                     [follow] { follow(Item::coreInstall); });
    QObject::connect(&state, &MainWindowState::biosImportRequestChanged, &presenter,
                     [follow] { follow(Item::biosImport); });
    QObject::connect(&state, &MainWindowState::scrapeProgressModelChanged, &presenter,
                     [follow] { follow(Item::scrapeProgress); });
    // Clears the opener when its sheet has closed. Without this the state would go on saying that
    // the sheet is showing. The change that follows can come back as a dismissal of the same id.
    QObject::connect(&presenter, &WindowPresenter::closed, &state, [&state, windowed](const QString& id) {
        for (const Row& row : windowed)
            if (row.id == id)
                reset(state, row.opener);
    });
}

} // namespace MainWindowSheets
