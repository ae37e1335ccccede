/*
 * Turns the main window's state into what the top bar shows, and passes the bar's controls back to
 * that state. Most change signals lead to refresh(), which gathers the inputs, computes a new face
 * and announces only what differs from the last one shown. The controls write to the window or the
 * preferences, not to the face, so the bar follows when their change signals come back.
 */
#include "ui/main/TopBarState.h"

#include "core/LocalizationManager.h"
#include "ui/Preferences.h"
#include "ui/browser/SearchCountLine.h"
#include "ui/main/FrontendState.h"
#include "ui/main/MainWindowState.h"

// Depends on its arguments alone, so it can be tried with made-up inputs and two results can be
// compared.
TopBarState::Face TopBarState::face(const Inputs& inputs, const LocalizationManager& localization)
{
    Face face;
    face.showsFrontendButtons = inputs.isInFrontend;
    // An empty result still counts as an active filter: it holds a value, and the status below
    // reads "0 risultati".
    face.isAISearchActive = inputs.aiSearchGameIDs.has_value();
    face.wandSymbol =
        face.isAISearchActive ? QStringLiteral("wand.and.stars.inverse") : QStringLiteral("wand.and.stars");

    // The text as typed decides what shows; the count comes from the trimmed text.
    if (!inputs.searchText.isEmpty()) {
        face.isSearchActive = true;
        face.showsClearSearch = true;
        // With no visible game the count line still shows, but the line about all consoles stays
        // unset.
        face.countLine = SearchCountLine::text(inputs.visibleGamesCount, localization);
        if (inputs.visibleGamesCount > 0)
            face.inAllConsolesLine = localization.localized(QStringLiteral("in_all_consoles"));
    }

    if (inputs.aiSearchError) {
        face.aiStatus = inputs.aiSearchError;
        face.aiStatusIsError = true;
    } else if (inputs.aiSearchGameIDs) {
        face.aiStatus = QString::number(inputs.aiSearchGameIDs->size()) + QStringLiteral(" risultati");
    }
    face.showsProgress = inputs.isAISearching;
    // A query of blanks alone cannot be submitted, nor can a second one while a search runs.
    face.canSubmit = !inputs.isAISearching && !inputs.aiSearchQuery.trimmed().isEmpty();

    face.backTooltip = localization.localized(QStringLiteral("back_to_main"));
    face.surpriseTooltip = localization.localized(QStringLiteral("surprise_me"));
    face.searchTooltip = localization.localized(QStringLiteral("search_games"));
    face.searchPlaceholder = localization.localized(QStringLiteral("search_games_placeholder"));
    face.privacyNote = localization.localized(QStringLiteral("ai_search_privacy_note"));
    return face;
}

TopBarState::TopBarState(MainWindowState& window, Preferences& preferences, LocalizationManager& localization,
                         QObject* parent)
    : QObject(parent), m_window(window), m_preferences(preferences), m_localization(localization)
{
    // The face is refreshed first, so a slot on searchTextChanged already reads the new count and
    // buttons.
    connect(&m_window, &MainWindowState::searchTextChanged, this, [this](const QString& text) {
        refresh();
        emit searchTextChanged(text);
    });
    // Passed straight on, as neither the face nor refresh() follows this popover.
    connect(&m_window, &MainWindowState::searchPopoverChanged, this, &TopBarState::searchPopoverChanged);
    connect(&m_window, &MainWindowState::aiSearchChanged, this, &TopBarState::refresh);
    connect(&m_window.frontend(), &FrontendState::visibleGamesChanged, this, &TopBarState::refresh);
    // The signal comes with the key that changed; the other preferences do not touch the bar.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == Preferences::isInFrontendKey)
            refresh();
    });
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this, &TopBarState::refresh);
    // Set before the first refresh(), which then finds the query and the popover unchanged and
    // fills only the face.
    m_shownQuery = m_window.aiSearchQuery();
    m_shownAIPopover = m_window.showingAISearchPopover();
    refresh();
}

const QString& TopBarState::searchText() const
{
    return m_window.searchText();
}

const QString& TopBarState::aiSearchQuery() const
{
    return m_window.aiSearchQuery();
}

bool TopBarState::showingSearchPopover() const
{
    return m_window.showingSearchPopover();
}

bool TopBarState::showingAISearchPopover() const
{
    return m_window.showingAISearchPopover();
}

void TopBarState::goBack()
{
    m_preferences.setValue(Preferences::isInFrontendKey, false);
    m_window.setSelectedConsole(std::nullopt);
}

void TopBarState::surpriseMe()
{
    m_window.handleSurpriseMe();
}

void TopBarState::toggleSearchPopover()
{
    // The window's flag is the only record of whether the popover is open, so the toggle reads it
    // each time.
    m_window.setShowingSearchPopover(!m_window.showingSearchPopover());
}

void TopBarState::toggleAISearchPopover()
{
    m_window.setShowingAISearchPopover(!m_window.showingAISearchPopover());
}

void TopBarState::openSearchPopover()
{
    m_window.setShowingSearchPopover(true);
}

void TopBarState::searchPopoverClosed()
{
    // The window must learn of a close it did not ask for. With its flag left true, the next
    // toggle would set it to false instead of opening the popover.
    m_window.setShowingSearchPopover(false);
}

void TopBarState::aiSearchPopoverClosed()
{
    m_window.setShowingAISearchPopover(false);
}

void TopBarState::setSearchText(const QString& text)
{
    m_window.setSearchText(text);
}

void TopBarState::clearSearchText()
{
    m_window.setSearchText(QString());
}

void TopBarState::setAISearchQuery(const QString& query)
{
    m_window.setAISearchQuery(query);
}

void TopBarState::submitAISearch()
{
    QCoro::Task<> search = m_window.performAISearch();
    Q_UNUSED(search); // runs to its end on its own
}

void TopBarState::clearAISearch()
{
    m_window.clearAISearch();
}

void TopBarState::refresh()
{
    Inputs inputs;
    inputs.isInFrontend = m_preferences.boolean(Preferences::isInFrontendKey, false);
    inputs.searchText = m_window.searchText();
    inputs.visibleGamesCount = m_window.frontend().visibleGameCount();
    inputs.aiSearchQuery = m_window.aiSearchQuery();
    inputs.aiSearchGameIDs = m_window.aiSearchGameIDs();
    inputs.isAISearching = m_window.isAISearching();
    inputs.aiSearchError = m_window.aiSearchError();
    Face next = face(inputs, m_localization);
    // The comparison covers every field of Face, so a field added there is followed without a
    // change here. The new face is stored before the signal, for slots that read it.
    if (next != m_face) {
        m_face = std::move(next);
        emit faceChanged();
    }
    // The query is not part of the face and needs its own signal: going from "a" to "ab" leaves
    // canSubmit true and the face equal, yet the text has changed.
    if (m_shownQuery != m_window.aiSearchQuery()) {
        m_shownQuery = m_window.aiSearchQuery();
        emit aiSearchQueryChanged(m_shownQuery);
    }
    if (m_shownAIPopover != m_window.showingAISearchPopover()) {
        m_shownAIPopover = m_window.showingAISearchPopover();
        emit aiSearchPopoverChanged(m_shownAIPopover);
    }
}
