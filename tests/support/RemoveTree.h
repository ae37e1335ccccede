#pragma once

#include <QString>

// Removes the folder at `path` with everything below it, names that are not valid UTF-8
// included (the file-name decoding of QDir cannot name those). Links are removed, not followed.
void removeTree(const QString& path);
