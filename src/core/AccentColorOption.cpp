#include "core/AccentColorOption.h"

#include "core/AppPrefs.h"

namespace AccentColor {

const QList<AccentColorOption>& allCases()
{
    static const QList<AccentColorOption> cases{AccentColorOption::cyan,   AccentColorOption::blue,
                                                AccentColorOption::purple, AccentColorOption::orange,
                                                AccentColorOption::green,  AccentColorOption::red,
                                                AccentColorOption::pink};
    return cases;
}

QString rawValue(AccentColorOption option)
{
    switch (option) {
    case AccentColorOption::cyan:
        return QStringLiteral("cyan");
    case AccentColorOption::blue:
        return QStringLiteral("blue");
    case AccentColorOption::purple:
        return QStringLiteral("purple");
    case AccentColorOption::orange:
        return QStringLiteral("orange");
    case AccentColorOption::green:
        return QStringLiteral("green");
    case AccentColorOption::red:
        return QStringLiteral("red");
    case AccentColorOption::pink:
        return QStringLiteral("pink");
    }
    return QStringLiteral("cyan");
}

std::optional<AccentColorOption> fromRawValue(const QString& text)
{
    for (AccentColorOption option : allCases())
        if (rawValue(option) == text)
            return option;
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
