#include "scanning/DirectoryEnumeration.h"

QString UndecodableEntry::extension() const
{
    const qsizetype dot = name.bytes.lastIndexOf('.');
    if (dot < 0)
        return {};
    const QByteArray suffix = name.bytes.mid(dot + 1);
    for (const char c : suffix) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return {};
    }
    return QString::fromLatin1(suffix).toLower();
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
