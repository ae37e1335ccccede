/*
 * Splits paths purely as text, without asking the disk; the helpers for base names and extensions
 * rest on extensionDot, so they agree on where an extension starts.
 */
#include "core/FileName.h"

namespace FileName {

qsizetype extensionDot(QStringView path)
{
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    // A period in a folder name fails this test as well: "a.b/c" has its period at 1 but its name
    // starting at 4.
    return dot > nameStart ? dot : -1;
}

QString extension(QStringView path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.sliced(dot + 1).toString();
}

QString lowerExtension(QStringView path)
{
    return extension(path).toLower();
}

QString withoutExtension(QStringView path)
{
    const qsizetype dot = extensionDot(path);
    return (dot < 0 ? path : path.first(dot)).toString();
}

QString baseName(QStringView path)
{
    const qsizetype dot = extensionDot(path);
    const QStringView kept = dot < 0 ? path : path.first(dot);
    return kept.sliced(kept.lastIndexOf(u'/') + 1).toString();
}

QString nameBeforeLastPeriod(QStringView path)
{
    const QString base = baseName(path);
    // Without an extension dot, a leading period is the name's last one, so nothing stands before
    // it.
    return extensionDot(path) < 0 && base.startsWith(u'.') ? QString() : base;
}

qsizetype nameBytes(QStringView name)
{
    return name.toUtf8().size();
}

Unfit unfitName(QStringView name)
{
    if (name.contains(QChar(u'\0')))
        return Unfit::nul;
    return nameBytes(name) > maximumNameBytes ? Unfit::tooLong : Unfit::none;
}

} // namespace FileName
