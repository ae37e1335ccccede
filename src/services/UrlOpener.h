#pragma once

#include <QUrl>

// Hands a web page to the user's browser. The application uses the desktop's handler; tests record.
class UrlOpener {
  public:
    UrlOpener() = default;
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;
    virtual ~UrlOpener() = default;

    // False when no browser took the page.
    virtual bool open(const QUrl& url) = 0;
};
