#pragma once

class QWidget;

// Escape and Ctrl+W close a window of its own, as they close a dialog.
namespace CloseKeys {
void install(QWidget* window);
} // namespace CloseKeys
