/*
 * Holds the controllers and their guides in one constant table, built on the first call and
 * returned by reference after that.
 */
#include "ui/help/PadGuideCatalog.h"

namespace PadGuideCatalog {

const QList<PadGuideController>& controllers()
{
    // Order matters: PadGuideState starts with the first controller and falls back to a
    // controller's first guide. Lookups go by id and take the first match, so ids must stay
    // unique. The second text of a guide must match an SVG's file name in the bundled images.
    static const QList<PadGuideController> catalog{
        {QStringLiteral("8bitdo-m30"),
         QStringLiteral("8BitDo M30"),
         QStringLiteral("gamecontroller"),
         {{QStringLiteral("8bitdo-m30-megadrive"), QStringLiteral("PadGuide_8BitDoM30_MegaDrive"),
           QStringLiteral("Mega Drive · Sega CD"), QStringLiteral("Genesis Plus GX")},
          {QStringLiteral("8bitdo-m30-saturn"), QStringLiteral("PadGuide_8BitDoM30_Saturn"),
           QStringLiteral("Sega Saturn"), QStringLiteral("Beetle Saturn")}}},
        {QStringLiteral("8bitdo-sf30-pro"),
         QStringLiteral("8BitDo SF30 Pro"),
         QStringLiteral("gamecontroller"),
         {{QStringLiteral("8bitdo-sf30-pro-snes"), QStringLiteral("PadGuide_8BitDoSF30Pro_SNES"),
           QStringLiteral("Super Nintendo"), QStringLiteral("Snes9x")}}},
    };
    return catalog;
}

} // namespace PadGuideCatalog
