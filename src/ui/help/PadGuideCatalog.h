#pragma once

#include <QList>
#include <QString>

// One picture of how a controller's buttons map in RetroArch for some systems and a core.
struct PadGuide {
    QString id;
    QString imageName;
    QString systems;
    QString core;

    bool operator==(const PadGuide&) const = default;
};

// A supported controller and its guides, in display order.
struct PadGuideController {
    QString id;
    QString name;
    QString symbol;
    QList<PadGuide> guides;

    bool operator==(const PadGuideController&) const = default;
};

// The fixed list of controllers the guide window shows.
namespace PadGuideCatalog {
const QList<PadGuideController>& controllers();
} // namespace PadGuideCatalog
