#include "scraper/GameDownloadProgress.h"
