/*
 * Puts the number before a localized phrase, whose key is chosen by that same count.
 */
#include "ui/browser/SearchCountLine.h"

#include "core/LocalizationManager.h"

namespace SearchCountLine {

QString text(qsizetype count, const LocalizationManager& localization)
{
    return QString::number(count) + u' ' +
           localization.localized(localization.countKey(QStringLiteral("results_found"), count));
}

} // namespace SearchCountLine
