/*
 * A dialog shell around one ScrapeOptionsPage, which receives the constructor's arguments and
 * stays reachable through page().
 */
#pragma once

#include "ui/scraper/ScrapeOptionsPage.h"

#include <QDialog>
#include <QString>

// The scrape options as the main window's sheet, opened with a media preset.
class ScrapeOptionsDialog : public QDialog {
    Q_OBJECT
  public:
    // Being inline, it can be defined in the header without duplicate definitions.
    inline static const QString sheetId = QStringLiteral("screenScraperSettings");
    static constexpr int minimumWidth = 650;
    static constexpr int minimumHeight = 700;

    ScrapeOptionsDialog(GameLibraryManager& library, LocalizationManager& localization,
                        std::optional<ScreenScraperMediaKinds> preset,
                        ScrapeOptionsPage::ProgressSheetFactory makeProgressSheet = {},
                        ScreenScraperViewModel::Environment environment = {}, QWidget* parent = nullptr);

    ScrapeOptionsPage& page() const { return *m_page; }

  private:
    // Created with the dialog as parent, so Qt deletes it together with the dialog.
    ScrapeOptionsPage* m_page;
};
