/*
 * One table ties each accent colour to its stored text and its RGB value, and the lookups in both
 * directions read it. setCurrent() stores the text in the preferences; current() parses it back.
 */
#include "core/AccentColorOption.h"

#include "core/AppPrefs.h"

#include <array>

namespace AccentColor {

namespace {

struct Row {
    AccentColorOption option;
    const char* rawValue;
    quint32 rgb;
};

// In declaration order.
constexpr std::array<Row, 7> rows{{
    {AccentColorOption::cyan, "cyan", 0x32ade6},
    {AccentColorOption::blue, "blue", 0x007aff},
    {AccentColorOption::purple, "purple", 0xaf52de},
    {AccentColorOption::orange, "orange", 0xff9500},
    {AccentColorOption::green, "green", 0x34c759},
    {AccentColorOption::red, "red", 0xff3b30},
    {AccentColorOption::pink, "pink", 0xff2d55},
}};

const Row& row(AccentColorOption option)
{
    // The enum value is the index, so the rows must keep the enum's order: purple is 2 and picks
    // the third row. An enumerator without a row would read past the end, as operator[] checks no
    // bounds.
    return rows[static_cast<std::size_t>(option)];
}

} // namespace

const QList<AccentColorOption>& allCases()
{
    static const QList<AccentColorOption> cases = [] {
        QList<AccentColorOption> list;
        for (const Row& r : rows)
            list.append(r.option);
        return list;
    }();
    return cases;
}

QString rawValue(AccentColorOption option)
{
    return QString::fromLatin1(row(option).rawValue);
}

quint32 rgb(AccentColorOption option)
{
    return row(option).rgb;
}

std::optional<AccentColorOption> fromRawValue(const QString& text)
{
    // The comparison is case-sensitive: "Cyan" matches no row and gives nullopt.
    for (const Row& r : rows)
        if (text == QLatin1String(r.rawValue))
            return r.option;
    return std::nullopt;
}

AccentColorOption current()
{
    return fromRawValue(AppPrefs::string(preferenceKey).value_or(QString()))
        .value_or(AccentColorOption::cyan);
}

void setCurrent(AccentColorOption option)
{
    AppPrefs::setValue(preferenceKey, rawValue(option));
}

} // namespace AccentColor
