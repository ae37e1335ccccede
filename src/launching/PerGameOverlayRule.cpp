/*
 * Decides which folder of "Overlay" holds a system's per-game files, by testing a lower-cased
 * system name against a fixed table of rules. A rule tests the name with its own function if it
 * has one, otherwise with the overlay words of its system, which also supplies the folder. One
 * table serves two orders: the launch order as written, and a copy sorted by reportOrder.
 */
#include "launching/PerGameOverlayRule.h"

#include "core/SystemTable.h"

#include <algorithm>

namespace {

QString withoutSeparators(QString name)
{
    return name.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('_'));
}

// "nes" must be the whole name, since "snes" contains it too; the long form may stand anywhere in
// the name.
bool isNes(const QString& lower)
{
    const QString bare = withoutSeparators(lower);
    return bare == QLatin1String("nes") || bare.contains(QLatin1String("nintendoentertainment"));
}

bool hasOverlayWord(const QString& lower, ConsoleType system)
{
    const QStringList& words = SystemTable::of(system).overlayWords;
    return std::any_of(words.cbegin(), words.cend(),
                       [&](const QString& word) { return lower.contains(word); });
}

// The two NAOMI systems share their words; a "2" tells them apart.
bool isNaomi2(const QString& lower)
{
    return hasOverlayWord(lower, ConsoleType::naomi2) && lower.contains(QLatin1Char('2'));
}

bool isNaomi(const QString& lower)
{
    return hasOverlayWord(lower, ConsoleType::naomi) && !lower.contains(QLatin1Char('2'));
}

} // namespace

bool PerGameOverlayRule::matches(const QString& lowerName) const
{
    if (holds)
        return holds(lowerName);
    return hasOverlayWord(lowerName, system);
}

QString PerGameOverlayRule::folder() const
{
    return SystemTable::of(system).overlayFolder;
}

const QList<PerGameOverlayRule>& PerGameOverlayRule::all()
{
    // Order matters where two rules hold: "super nintendo entertainment system" also passes isNes,
    // so the snes rule has to stay before the nes one.
    static const QList<PerGameOverlayRule> rules{
        {ConsoleType::pcengine, nullptr, 1},     {ConsoleType::psx, nullptr, 3},
        {ConsoleType::saturn, nullptr, 4},       {ConsoleType::snes, nullptr, 5},
        {ConsoleType::segacd, nullptr, 6},       {ConsoleType::amiga, nullptr, 2},
        {ConsoleType::megadrive, nullptr, 7},    {ConsoleType::nes, isNes, 8},
        {ConsoleType::mastersystem, nullptr, 9}, {ConsoleType::famicom, nullptr, 10},
        {ConsoleType::threedo, nullptr, 11},     {ConsoleType::sega32x, nullptr, 12},
        {ConsoleType::jaguar, nullptr, 13},      {ConsoleType::naomi2, isNaomi2, 14},
        {ConsoleType::naomi, isNaomi, 15},       {ConsoleType::n64, nullptr, 16},
    };
    return rules;
}

const QList<PerGameOverlayRule>& PerGameOverlayRule::inReportOrder()
{
    static const QList<PerGameOverlayRule> rules = [] {
        QList<PerGameOverlayRule> sorted = all();
        // Sorts a copy, leaving the launch order untouched. Amiga, sixth at launch, comes second
        // here. std::sort does not keep ties in order, so each reportOrder must be unique.
        std::sort(sorted.begin(), sorted.end(), [](const PerGameOverlayRule& a, const PerGameOverlayRule& b) {
            return a.reportOrder < b.reportOrder;
        });
        return sorted;
    }();
    return rules;
}
