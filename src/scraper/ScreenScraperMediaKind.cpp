#include "scraper/ScreenScraperMediaKind.h"
