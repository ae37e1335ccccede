#pragma once

#include "ui/main/LaunchRouter.h"

#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// What the main window reads from the payloads of the events it observes. A value counts only
// in its own type: text never reads as a number, a game id's text never as a game id, and a
// number only when it fits.
namespace EventPayloads {
// The integer a value holds when it is a number with an integral value in the range of T.
std::optional<qint64> integer(const QVariant& value);
std::optional<qint32> integer32(const QVariant& value);
std::optional<QString> text(const QVariant& value);
std::optional<QUuid> uuid(const QVariant& value);

// A launch request; nullopt when the ROM is missing or not text. The core defaults to "fbneo".
std::optional<LaunchRouter::Request> launchRequest(const QVariantMap& payload);
// The exit code of a crash.
std::optional<qint32> crashExitCode(const QVariantMap& payload);
// The title of a game whose content failed to load, spaces and tabs trimmed at both ends.
std::optional<QString> loadFailureTitle(const QVariantMap& payload);

struct SessionEnd {
    QUuid gameID;
    qint64 elapsedSeconds = 0;
};
std::optional<SessionEnd> sessionEnd(const QVariantMap& payload);

// The number of ROMs a clean-up removed, when there is something to report (at least one).
std::optional<qint64> removedCount(const QVariantMap& payload);
} // namespace EventPayloads
