#pragma once

#include <QString>

namespace PathResolver {
// The canonical spelling of a path (links, "." and ".." resolved), or the input unchanged
// when it cannot be resolved.
QString real(const QString& path);
} // namespace PathResolver
