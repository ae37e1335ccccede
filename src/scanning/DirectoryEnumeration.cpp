#include "scanning/DirectoryEnumeration.h"

#include "core/FileName.h"

QString UndecodableEntry::extension() const
{
    // Latin-1 keeps one character per byte, so the name divides as its bytes do.
    const QString extension = FileName::extension(QString::fromLatin1(name.bytes));
    for (const QChar c : extension) {
        if (c.unicode() >= 0x80)
            return {};
    }
    return extension.toLower();
}

QString UndecodableEntry::shownPath() const
{
    QString text;
    for (const char c : name.bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '\\')
            text += QString::asprintf("\\x%02X", byte);
        else
            text += QLatin1Char(c);
    }
    return FileSystem::childPath(folder, text);
}
