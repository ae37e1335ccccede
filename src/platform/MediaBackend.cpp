#include "platform/MediaBackend.h"

#include <QtGlobal>

namespace MediaBackend {

void choose()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

} // namespace MediaBackend
