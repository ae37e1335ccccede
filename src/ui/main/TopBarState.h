#pragma once

#include "ui/browser/BrowserContext.h"

#include <QObject>
#include <QString>

#include <optional>

class LocalizationManager;
class MainWindowState;
class Preferences;

// The top bar over the main window's state: what it shows (the frontend's buttons, the search
// popover's lines, the natural-language popover's status and buttons) and what its controls do.
// It keeps nothing of its own; the popovers open and close through the window's flags.
class TopBarState : public QObject {
    Q_OBJECT
  public:
    inline static const QString aiSearchTitle = QStringLiteral("Cerca con AI");
    inline static const QString aiSearchHint =
        QStringLiteral("Descrivi cosa vuoi giocare, in linguaggio naturale.");
    inline static const QString aiSearchPlaceholder =
        QStringLiteral("Es: un picchiaduro SNK dei primi anni 90");
    inline static const QString clearFilterTitle = QStringLiteral("Cancella filtro");
    inline static const QString submitTitle = QStringLiteral("Cerca");

    // Everything the bar's face depends on.
    struct Inputs {
        bool isInFrontend = false;
        QString searchText;
        qsizetype visibleGamesCount = 0;
        QString aiSearchQuery;
        BrowserContext::GameIDs aiSearchGameIDs;
        bool isAISearching = false;
        std::optional<QString> aiSearchError;
    };

    struct Face {
        bool showsFrontendButtons = false;
        // A search text filters the games: the magnifier in the accent colour.
        bool isSearchActive = false;
        // A natural-language result filters the games: the inverse wand in the accent colour
        // and "Cancella filtro".
        bool isAISearchActive = false;
        QString wandSymbol;

        // Search popover.
        bool showsClearSearch = false;
        std::optional<QString> countLine;
        std::optional<QString> inAllConsolesLine;

        // Natural-language popover: an error (shown in red) wins over the result count.
        std::optional<QString> aiStatus;
        bool aiStatusIsError = false;
        bool showsProgress = false;
        bool canSubmit = false;

        // Texts from the tables.
        QString backTooltip;
        QString surpriseTooltip;
        QString searchTooltip;
        QString searchPlaceholder;
        QString privacyNote;

        bool operator==(const Face&) const = default;
    };

    static Face face(const Inputs& inputs, const LocalizationManager& localization);

    TopBarState(MainWindowState& window, Preferences& preferences, LocalizationManager& localization,
                QObject* parent = nullptr);

    const Face& face() const { return m_face; }
    const QString& searchText() const;
    const QString& aiSearchQuery() const;
    bool showingSearchPopover() const;
    bool showingAISearchPopover() const;

    // Back to the welcome screen with no system chosen.
    void goBack();
    void surpriseMe();
    void toggleSearchPopover();
    // Opens the search popover (its field takes the keyboard).
    void openSearchPopover();
    void toggleAISearchPopover();
    // A popover closed by the user (a click outside, Esc).
    void searchPopoverClosed();
    void aiSearchPopoverClosed();
    void setSearchText(const QString& text);
    void clearSearchText();
    void setAISearchQuery(const QString& query);
    void submitAISearch();
    void clearAISearch();

  signals:
    void faceChanged();
    void searchTextChanged(const QString& text);
    void aiSearchQueryChanged(const QString& query);
    void searchPopoverChanged(bool showing);
    void aiSearchPopoverChanged(bool showing);

  private:
    void refresh();

    MainWindowState& m_window;
    Preferences& m_preferences;
    LocalizationManager& m_localization;
    Face m_face;
    QString m_shownQuery;
    bool m_shownAIPopover = false;
};
