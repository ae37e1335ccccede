/*
 * Decides which view model a page works on, counts the games its choices cover and starts the
 * download. A running batch owns a share of its view model, and a new state joins that model
 * instead of making another. appear waits for the account check, lists the consoles and sets
 * m_listed, before which recount does nothing. The tally behind the counts is valid while
 * m_tallyChange equals m_libraryChange; otherwise a new pass runs off the thread.
 */
#include "ui/scraper/ScrapeOptionsState.h"

#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"
#include "platform/OffThread.h"
#include "ui/scraper/ScrapeAccountState.h"

#include <QPointer>

namespace {

// The view model of the batch started last; its run holds it until it ends.
std::weak_ptr<ScreenScraperViewModel>& lastBatch()
{
    // Weak, so this record does not keep a finished batch's model alive.
    static std::weak_ptr<ScreenScraperViewModel> model;
    return model;
}

// The batch holds its view model until it ends.
QCoro::Task<> runBatch(std::shared_ptr<ScreenScraperViewModel> model)
{
    // Recorded before the download begins, so a page opened meanwhile finds it. The by-value
    // parameter lives in the coroutine's frame and outlasts the page.
    lastBatch() = model;
    co_await model->downloadForAllGames();
}

std::shared_ptr<ScreenScraperViewModel> modelFor(GameLibraryManager& library,
                                                 ScreenScraperViewModel::Environment environment)
{
    if (std::shared_ptr<ScreenScraperViewModel> running = ScrapeOptionsState::runningBatch())
        return running;
    // The last share can be released while the model's own code is still on the call stack, so
    // deletion is left to the event loop.
    return {new ScreenScraperViewModel(&library, std::move(environment)),
            [](ScreenScraperViewModel* model) { model->deleteLater(); }};
}

} // namespace

// Members are initialised in order of declaration, so m_model must be declared before m_account,
// which is built from it.
ScrapeOptionsState::ScrapeOptionsState(GameLibraryManager& library, LocalizationManager& localization,
                                       std::optional<ScreenScraperMediaKinds> preset,
                                       ScreenScraperViewModel::Environment environment, QObject* parent)
    : QObject(parent), m_library(library), m_localization(localization), m_preset(std::move(preset)),
      m_model(modelFor(library, std::move(environment))),
      m_account(new ScrapeAccountState(*m_model, localization, this))
{
    ScreenScraperViewModel* model = m_model.get();
    for (const auto signal :
         {&ScreenScraperViewModel::selectedConsoleChanged, &ScreenScraperViewModel::updateGameInfoChanged,
          &ScreenScraperViewModel::downloadCoversChanged, &ScreenScraperViewModel::downloadLogosChanged,
          &ScreenScraperViewModel::downloadVideosChanged, &ScreenScraperViewModel::downloadScreenshotsChanged,
          &ScreenScraperViewModel::downloadFanartChanged, &ScreenScraperViewModel::downloadMarqueesChanged})
        connect(model, signal, this, &ScrapeOptionsState::recount);
    // These leave the count alone but affect canStart or the subtitle.
    for (const auto signal :
         {&ScreenScraperViewModel::isDownloadingChanged, &ScreenScraperViewModel::replaceExistingChanged})
        connect(model, signal, this, &ScrapeOptionsState::startChanged);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &ScrapeOptionsState::startChanged);
    connect(&m_library, &GameLibraryManager::gamesChanged, this, [this] { ++m_libraryChange; });
}

ScrapeOptionsState::~ScrapeOptionsState() = default;

std::shared_ptr<ScreenScraperViewModel> ScrapeOptionsState::runningBatch()
{
    // A page still open can keep a finished model alive, so a successful lock alone does not prove
    // that a batch is running.
    std::shared_ptr<ScreenScraperViewModel> model = lastBatch().lock();
    return model && model->isDownloading() ? model : nullptr;
}

QCoro::Task<> ScrapeOptionsState::appear()
{
    // This object can be deleted during a co_await, so self is checked after each one before a
    // member is used.
    QPointer<ScrapeOptionsState> self(this);
    // A running batch keeps the options it was started with.
    if (m_preset && !m_model->isDownloading()) {
        // A preset of covers alone turns covers on and logos and videos off; options not named
        // here keep their values.
        m_model->setDownloadCovers(m_preset->contains(ScreenScraperMediaKind::covers));
        m_model->setDownloadLogos(m_preset->contains(ScreenScraperMediaKind::thumbs));
        m_model->setDownloadVideos(m_preset->contains(ScreenScraperMediaKind::videos));
        m_model->setSelectedConsole(std::nullopt);
    }
    // This share keeps the model alive while its coroutines are awaited, even if this object goes.
    const std::shared_ptr<ScreenScraperViewModel> model = m_model;
    co_await model->untilAccountChecked();
    if (!self)
        co_return;
    co_await m_account->refreshCredentials();
    if (!self)
        co_return;
    if (model->isAuthenticated()) {
        co_await model->refreshAuthStatus();
        if (!self)
            co_return;
    }
    if (AppPrefs::romRootPath()) {
        co_await refreshTally();
        if (!self)
            co_return;
        m_availableConsoles = m_tally ? m_tally->offered : QList<ConsoleType>();
    } else {
        m_availableConsoles.clear();
    }
    m_listed = true;
    emit availableConsolesChanged();
    recount();
}

QCoro::Task<> ScrapeOptionsState::refreshTally()
{
    QPointer<ScrapeOptionsState> self(this);
    // Repeats until the library stayed unchanged during a pass. One begun at change 4 and finished
    // at 5 is stored as 4, so another follows.
    while (!m_tally || m_tallyChange != m_libraryChange) {
        const quint64 change = m_libraryChange;
        // The worker gets its own copy of the list and does not touch the library.
        const QList<Game> games = m_library.games();
        auto pass = runOffThread([games] { return ScrapeConsoleTally::of(games); });
        ScrapeConsoleTally tally = co_await std::move(pass);
        if (!self)
            co_return;
        m_tally = std::move(tally);
        m_tallyChange = change;
    }
}

void ScrapeOptionsState::recount()
{
    if (!m_listed)
        return;
    if (m_tally && m_tallyChange == m_libraryChange) {
        setFilteredGamesCount(
            m_tally->count(m_model->selectedConsole(), AppPrefs::romRootPath().has_value()));
        return;
    }
    // The library changed since the last pass: count once a new pass is over.
    if (m_tallying)
        return;
    // Calls during the pass return above without loss, as the closing recount reads the selection
    // afresh.
    m_tallying = true;
    // The pointer is a parameter because parameters are copied into the coroutine's frame, while
    // captures would end with the temporary lambda.
    [](QPointer<ScrapeOptionsState> self) -> QCoro::Task<> {
        co_await self->refreshTally();
        if (!self)
            co_return;
        self->m_tallying = false;
        self->recount();
    }(this);
}

void ScrapeOptionsState::setFilteredGamesCount(qsizetype count)
{
    if (m_filteredGamesCount == count)
        return;
    m_filteredGamesCount = count;
    emit filteredGamesCountChanged();
    emit startChanged();
}

bool ScrapeOptionsState::canStart() const
{
    return m_filteredGamesCount > 0 && !m_model->isDownloading();
}

QString ScrapeOptionsState::startSubtitle() const
{
    const QString key = m_model->replaceExisting() ? QStringLiteral("ss_start_subtitle_replace")
                                                   : QStringLiteral("ss_start_subtitle_add_missing");
    const qint64 count = m_filteredGamesCount;
    return m_localization.localizedCount(key, count, {QVariant::fromValue(count)});
}

bool ScrapeOptionsState::needsConfirmation() const
{
    // With no media type selected there is no media to replace, so the download starts unasked.
    return m_model->replaceExisting() && !m_model->selectedMediaTypes().isEmpty();
}

QString ScrapeOptionsState::confirmationTitle() const
{
    return m_localization.localized(QStringLiteral("ss_replace_confirm_title"));
}

QString ScrapeOptionsState::confirmationMessage() const
{
    const std::optional<ConsoleType>& console = m_model->selectedConsole();
    const QString consoleName =
        console ? console->displayName() : m_localization.localized(QStringLiteral("ss_all_consoles"));
    const qint64 count = m_filteredGamesCount;
    return m_localization.localizedCount(QStringLiteral("ss_replace_confirm_message"), count,
                                         {QVariant::fromValue(count), consoleName});
}

QString ScrapeOptionsState::confirmationButton() const
{
    return m_localization.localized(QStringLiteral("ss_replace_confirm_button"));
}

QString ScrapeOptionsState::cancelText() const
{
    return m_localization.localized(QStringLiteral("cancel"));
}

// When confirmation is needed nothing starts here; the receiver of the signal calls startDownload
// once the user agrees.
void ScrapeOptionsState::pressStart()
{
    if (!canStart())
        return;
    if (needsConfirmation())
        emit confirmationRequested();
    else
        startDownload();
}

void ScrapeOptionsState::startDownload()
{
    // The directly connected page opens its sheet during this signal, so the sheet is there before
    // the batch can report anything.
    emit progressSheetRequested();
    runBatch(m_model);
}

void ScrapeOptionsState::dismissError()
{
    m_model->dismissError();
}
