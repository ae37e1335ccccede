#pragma once

#include <QList>
#include <QString>

#include <optional>

// The media kinds the client asks the service for; the raw value is the service's preferred
// media type name.
enum class SSMediaType {
    boxFront,
    box3D,
    wheel,
    video,
    screenshot,
    titleScreen,
    fanart,
    marquee,
    cartridge,
    manual,
};

namespace SSMediaTypes {

QString rawValue(SSMediaType type);
// Exact, case-sensitive match of one of the ten raw values.
std::optional<SSMediaType> fromRawValue(const QString& rawValue);
// The ten kinds in declaration order.
const QList<SSMediaType>& allCases();

} // namespace SSMediaTypes
