/*
 * Hands the URL to Qt's desktop services and returns their answer.
 */
#include "ui/main/DesktopUrlOpener.h"

#include <QDesktopServices>

bool DesktopUrlOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
