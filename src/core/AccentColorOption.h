#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class AccentColorOption { cyan, blue, purple, orange, green, red, pink };

namespace AccentColor {
inline const QString preferenceKey = QStringLiteral("APP_ACCENT_COLOR");
const QList<AccentColorOption>& allCases();
QString rawValue(AccentColorOption option);
// The colour as 0xRRGGBB.
quint32 rgb(AccentColorOption option);
// The case whose raw value equals the text exactly.
std::optional<AccentColorOption> fromRawValue(const QString& text);
// The stored choice; anything unknown gives cyan.
AccentColorOption current();
void setCurrent(AccentColorOption option);
} // namespace AccentColor
