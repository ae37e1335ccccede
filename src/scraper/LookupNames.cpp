/*
 * Builds the ordered list of names to ask a game service for. The input yields a file name and a
 * base name; the base name is normalised, and the normalised name is then stripped of an article.
 * The candidate lists combine these four with region suffixes, according to the system category.
 * They rely on the normalised name being lower case, since articles and suffixes are lower case
 * too.
 */
#include "scraper/LookupNames.h"

#include "core/FileName.h"

#include <QRegularExpression>

#include <array>

namespace {

// The trailing blank is part of each article, so "another world" matches neither "a " nor "an ".
constexpr std::array<const char16_t*, 3> articles{u"the ", u"a ", u"an "};

using Suffixes = std::array<const char16_t*, 4>;
constexpr Suffixes consoleSuffixes{u" (usa)", u" (europe)", u" (world)", u" (japan)"};
constexpr std::array<const char16_t*, 3> amigaSuffixes{u" (europe)", u" (usa)", u" (world)"};

QString normalize(QString name)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // Underscores and hyphens go first, so the blanks they leave are collapsed too: "Zelda_-_II"
    // becomes "zelda ii".
    name.replace(u'_', u' ').replace(u'-', u' ').replace(whiteSpace, QStringLiteral(" "));
    return name.trimmed().toLower();
}

// `name` and `name` with each suffix.
template <typename List>
void appendVariants(QStringList& candidates, const QString& name, const List& suffixes)
{
    candidates.append(name);
    for (const char16_t* suffix : suffixes)
        candidates.append(name + QStringView(suffix));
}

} // namespace

std::optional<QString> strippingLeadingArticle(const QString& name)
{
    for (const char16_t* article : articles) {
        const QStringView prefix(article);
        if (name.startsWith(prefix)) {
            const QString rest = name.mid(prefix.size());
            return rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
        }
    }
    return std::nullopt;
}

LookupNames LookupNames::of(const GameLookupInput& input)
{
    LookupNames names;
    names.fileName = input.name();
    // A term has no extension, so a dot in it must not cut it short.
    names.baseName = input.isTerm() ? input.name() : FileName::withoutExtension(input.name());
    names.normalized = normalize(names.baseName);
    names.stripped = strippingLeadingArticle(names.normalized);
    return names;
}

QStringList LookupNames::candidates(SystemCategory category) const
{
    QStringList list;
    switch (category) {
    case SystemCategory::arcade:
        // Arcade names get no variants: punctuation stays and no suffix is added.
        list.append(baseName.toLower());
        return list;
    case SystemCategory::amiga:
        list.append(fileName.toLower());
        appendVariants(list, normalized, amigaSuffixes);
        if (stripped)
            appendVariants(list, *stripped, amigaSuffixes);
        return list;
    case SystemCategory::consoleCart:
    case SystemCategory::discBased:
        break;
    }
    // With an article the list has eleven entries: this one, five from the normalised name and
    // five from the stripped one.
    list.append(baseName.toLower());
    appendVariants(list, normalized, consoleSuffixes);
    if (stripped)
        appendVariants(list, *stripped, consoleSuffixes);
    return list;
}

QStringList LookupNames::lastResort() const
{
    QStringList list;
    appendVariants(list, normalized, consoleSuffixes);
    if (stripped)
        appendVariants(list, *stripped, consoleSuffixes);
    return list;
}
