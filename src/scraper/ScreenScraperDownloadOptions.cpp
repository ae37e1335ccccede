#include "scraper/ScreenScraperDownloadOptions.h"
