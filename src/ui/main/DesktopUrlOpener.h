#pragma once

#include "services/UrlOpener.h"

// Opens pages with the desktop's default browser.
class DesktopUrlOpener : public UrlOpener {
  public:
    bool open(const QUrl& url) override;
};
