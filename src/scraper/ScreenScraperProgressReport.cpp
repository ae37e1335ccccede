#include "scraper/ScreenScraperProgressReport.h"
