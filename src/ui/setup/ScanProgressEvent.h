#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The scan's progress, message and end as a progress event carries them; a value of another type
// is absent.
struct ScanProgressEvent {
    std::optional<double> progress;
    std::optional<QString> message;
    std::optional<bool> finished;

    static ScanProgressEvent from(const QVariantMap& payload);
};
