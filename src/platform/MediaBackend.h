#pragma once

// The QtMultimedia backend, chosen before the application object starts it: ffmpeg, whose
// decoders Debian ships (its gstreamer plugin lacks them), unless QT_MEDIA_BACKEND says otherwise.
namespace MediaBackend {
void choose();
} // namespace MediaBackend
