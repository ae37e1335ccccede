#include "ui/StartWarmUp.h"

#include <QFontDatabase>
#include <QImageReader>

#include <thread>

namespace StartWarmUp {

void begin()
{
    std::thread([] {
        // In the order the window needs them: the menu bar's first icon, then its text.
        // Loads every image-format plugin (Qt moves their instances to the GUI thread).
        QImageReader::supportedImageFormats();
        QFontDatabase::families();
    }).detach();
}

} // namespace StartWarmUp
