#include "scanning/PathResolver.h"

#include <QFile>

#include <cstdlib>

namespace PathResolver {

QString real(const QString& path)
{
    // realpath() sizes the buffer itself, so no length limit applies.
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return path;
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

} // namespace PathResolver
