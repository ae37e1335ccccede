/*
 * Keeps the texts of the sort orders in one constant table and answers from it. Going from a value
 * to its stored name or labels is a plain index into the table, while going from a stored text
 * back to a value is a search through it. The option list is filled from the same rows, so a new
 * order needs an enum value and a row at the same position.
 */
#include "ui/browser/LibrarySortOption.h"

#include "ui/BuiltInText.h"

#include <array>

namespace {

struct OptionRow {
    LibrarySortOption::Value value;
    // Compared with the stored text, so after a rename a choice saved under the old name reads as
    // the default order.
    const char16_t* rawValue;
    const char16_t* labelKey;
    const char16_t* builtInLabel;
};

// `row` uses the enum value as the index, so the rows must stand in enum order: `yearNewest` is 3
// and finds the fourth row.
constexpr std::array<OptionRow, 9> optionTable{{
    {LibrarySortOption::defaultOrder, u"defaultOrder", u"sort_default", u"Preferiti in cima"},
    {LibrarySortOption::titleAZ, u"titleAZ", u"sort_title_az", u"Titolo (A-Z)"},
    {LibrarySortOption::titleZA, u"titleZA", u"sort_title_za", u"Titolo (Z-A)"},
    {LibrarySortOption::yearNewest, u"yearNewest", u"sort_year_newest", u"Anno (più recente)"},
    {LibrarySortOption::yearOldest, u"yearOldest", u"sort_year_oldest", u"Anno (più vecchio)"},
    {LibrarySortOption::ratingHighest, u"ratingHighest", u"sort_rating_highest", u"Voto (più alto)"},
    {LibrarySortOption::ratingLowest, u"ratingLowest", u"sort_rating_lowest", u"Voto (più basso)"},
    {LibrarySortOption::lastPlayed, u"lastPlayed", u"sort_last_played", u"Ultima apertura"},
    {LibrarySortOption::mostPlayed, u"mostPlayed", u"sort_most_played", u"Più giocati"},
}};

const OptionRow& row(LibrarySortOption::Value value)
{
    return optionTable[std::size_t(value)];
}

} // namespace

const QList<LibrarySortOption>& LibrarySortOption::allCases()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<LibrarySortOption> cases = [] {
        QList<LibrarySortOption> list;
        for (const OptionRow& option : optionTable)
            list.append(option.value);
        return list;
    }();
    return cases;
}

std::optional<LibrarySortOption> LibrarySortOption::fromRawValue(const QString& rawValue)
{
    for (const OptionRow& option : optionTable)
        if (rawValue == QStringView(option.rawValue))
            return LibrarySortOption(option.value);
    return std::nullopt;
}

LibrarySortOption LibrarySortOption::parseStored(const std::optional<QString>& stored)
{
    if (!stored)
        return defaultOrder;
    // A text such as "titleaz" matches no row, as case counts, and ends like an absent one.
    return fromRawValue(*stored).value_or(defaultOrder);
}

QString LibrarySortOption::rawValue() const
{
    return QString::fromUtf16(row(m_value).rawValue);
}

QString LibrarySortOption::labelKey() const
{
    return QString::fromUtf16(row(m_value).labelKey);
}

QString LibrarySortOption::builtInLabel() const
{
    return QString::fromUtf16(row(m_value).builtInLabel);
}

QString LibrarySortOption::displayName(const LocalizationManager& localization) const
{
    return BuiltInText::text(localization, labelKey(), builtInLabel());
}
