#pragma once

#include "core/ConsoleType.h"
#include "scraper/ScreenScraperMediaKind.h"
#include "scraper/ScreenScraperViewModel.h"
#include "ui/scraper/ScrapeConsoleTally.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class GameLibraryManager;
class LocalizationManager;
class ScrapeAccountState;

// The scrape options of one opening: its own view model (or, while a batch started from an
// earlier opening runs, that batch's), the media preset it starts with, the systems offered and
// the count of games a batch would cover, when Start is enabled, and the texts of the start
// button and the replace confirmation. A batch keeps the view model alive until it ends,
// whatever happens to the state.
class ScrapeOptionsState : public QObject {
    Q_OBJECT
  public:
    ScrapeOptionsState(GameLibraryManager& library, LocalizationManager& localization,
                       std::optional<ScreenScraperMediaKinds> preset,
                       ScreenScraperViewModel::Environment environment = {}, QObject* parent = nullptr);
    ~ScrapeOptionsState() override;

    // The view model of the batch still running, if one is.
    static std::shared_ptr<ScreenScraperViewModel> runningBatch();

    ScreenScraperViewModel& model() const { return *m_model; }
    ScrapeAccountState& account() const { return *m_account; }
    const std::optional<ScreenScraperMediaKinds>& preset() const { return m_preset; }

    // What the opening does, in order: the preset, the account refresh, the list, the count.
    QCoro::Task<> appear();
    bool hasAppeared() const { return m_listed; }

    // The systems offered, in display order; empty until the opening made the list.
    const QList<ConsoleType>& availableConsoles() const { return m_availableConsoles; }
    qsizetype filteredGamesCount() const { return m_filteredGamesCount; }
    bool canStart() const;

    QString startSubtitle() const;
    // Replacing files with media chosen asks first.
    bool needsConfirmation() const;
    QString confirmationTitle() const;
    QString confirmationMessage() const;
    QString confirmationButton() const;
    QString cancelText() const;

    // Start: asks for the confirmation, or starts the batch.
    void pressStart();
    // Starts the batch: the progress sheet is asked for, then the run goes on its own.
    void startDownload();
    // The error alert was dismissed.
    void dismissError();

  signals:
    void availableConsolesChanged();
    void filteredGamesCountChanged();
    // Start's enabled state or its texts may have changed.
    void startChanged();
    void confirmationRequested();
    void progressSheetRequested();

  private:
    void recount();
    void setFilteredGamesCount(qsizetype count);
    QCoro::Task<> refreshTally();

    GameLibraryManager& m_library;
    LocalizationManager& m_localization;
    std::optional<ScreenScraperMediaKinds> m_preset;
    std::shared_ptr<ScreenScraperViewModel> m_model;
    ScrapeAccountState* m_account;
    QList<ConsoleType> m_availableConsoles;
    qsizetype m_filteredGamesCount = 0;
    bool m_listed = false;
    // The last pass over the library and whether the library changed since.
    std::optional<ScrapeConsoleTally> m_tally;
    quint64 m_libraryChange = 0;
    quint64 m_tallyChange = 0;
    bool m_tallying = false;
};
