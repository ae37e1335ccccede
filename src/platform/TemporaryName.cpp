/*
 * Makes temporary names and recognises them again; both sides share the prefix and digit count, so
 * they must change together.
 */
#include "platform/TemporaryName.h"

#include <QRandomGenerator>

#include <algorithm>

namespace TemporaryName {
namespace {

const QString prefix = QStringLiteral(".zorvane-");
// Lower-case hexadecimal digits of 64 random bits.
constexpr qsizetype randomDigits = 16;

} // namespace

QString in(const QString& folder)
{
    // number() drops leading zeros, so 255 would give "ff"; padding restores 16 digits.
    const QString random =
        QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(randomDigits, u'0');
    return (folder.endsWith(u'/') ? folder : folder + u'/') + prefix + random;
}

bool isTemporary(QStringView name)
{
    // Nine prefix characters plus 16 digits make 25.
    if (name.size() != prefix.size() + randomDigits || !name.startsWith(prefix))
        return false;
    const QStringView random = name.sliced(prefix.size());
    return std::all_of(random.begin(), random.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

} // namespace TemporaryName
