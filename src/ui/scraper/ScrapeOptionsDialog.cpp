/*
 * Puts a ScrapeOptionsPage into a dialog; the page holds the content, and its doneRequested signal
 * closes the dialog as accepted.
 */
#include "ui/scraper/ScrapeOptionsDialog.h"

#include <QVBoxLayout>

ScrapeOptionsDialog::ScrapeOptionsDialog(GameLibraryManager& library, LocalizationManager& localization,
                                         std::optional<ScreenScraperMediaKinds> preset,
                                         ScrapeOptionsPage::ProgressSheetFactory makeProgressSheet,
                                         ScreenScraperViewModel::Environment environment, QWidget* parent)
    : QDialog(parent),
      m_page(new ScrapeOptionsPage(library, localization, std::move(preset), std::move(makeProgressSheet),
                                   std::move(environment), this))
{
    setObjectName(QStringLiteral("scrapeOptionsSheet"));
    setWindowTitle(QStringLiteral("ScreenScraper"));
    setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QVBoxLayout(this);
    // Without margins the page reaches the dialog's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    connect(m_page, &ScrapeOptionsPage::doneRequested, this, &QDialog::accept);
}
