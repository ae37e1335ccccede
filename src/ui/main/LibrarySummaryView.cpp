/*
 * Shows the library's number of games above the names of its available systems. refresh() rebuilds
 * both from the library, once at construction and again whenever the games, the consoles or the
 * language change.
 */
#include "ui/main/LibrarySummaryView.h"

#include "core/LocalizationManager.h"
#include "library/GameLibraryManager.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

LibrarySummaryView::LibrarySummaryView(GameLibraryManager& library, LocalizationManager& localization,
                                       QWidget* parent)
    : QWidget(parent), m_library(library), m_localization(localization)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("gameCount"));
    QFont font = m_count->font();
    font.setBold(true);
    // Scaled from the label's own font: 10 points become 13.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    m_count->setFont(font);
    layout->addWidget(m_count);
    m_systems = new QListWidget;
    m_systems->setObjectName(QStringLiteral("systemList"));
    m_systems->setMaximumWidth(250);
    // The stretch gives the list all the height the count does not need.
    layout->addWidget(m_systems, 1);

    connect(&m_library, &GameLibraryManager::gamesChanged, this, &LibrarySummaryView::refresh);
    connect(&m_library, &GameLibraryManager::cachedAvailableConsolesChanged, this,
            &LibrarySummaryView::refresh);
    connect(&m_localization, &LocalizationManager::currentLanguageChanged, this,
            &LibrarySummaryView::refresh);
    // The signals report only later changes, so the first contents are filled in here.
    refresh();
}

void LibrarySummaryView::refresh()
{
    m_count->setText(
        m_localization.localized(QStringLiteral("frontend_game_count"), {qint64(m_library.games().size())}));
    // addItem() appends, so without clearing each refresh would repeat the systems. A selection in
    // the list is lost.
    m_systems->clear();
    for (const ConsoleType& console : m_library.cachedAvailableConsoles())
        m_systems->addItem(console.displayName());
}
