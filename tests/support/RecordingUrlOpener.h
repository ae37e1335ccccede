#pragma once

#include "services/UrlOpener.h"

#include <QList>
#include <QUrl>

// Records the pages and folders handed to the desktop instead of opening them.
class RecordingUrlOpener : public UrlOpener {
  public:
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};
