#pragma once

#include "scraper/GameLookupInput.h"
#include "scraper/SystemCategory.h"

#include <QString>
#include <QStringList>

#include <optional>

// The names a game identification tries, derived once from its input. For a ROM the base name is
// the file name without its extension; a typed term is both file name and base name, as typed.
struct LookupNames {
    QString fileName;
    QString baseName;
    // The base name with "_" and "-" as blanks, runs of white space as one blank, trimmed, lower case.
    QString normalized;
    // The normalised name without a leading "the ", "a " or "an "; none when it has none.
    std::optional<QString> stripped;

    static LookupNames of(const GameLookupInput& input);

    // The ROM names asked for, in order, for an arcade, console or Amiga system (equal entries are
    // asked twice).
    QStringList candidates(SystemCategory category) const;
    // The ROM names a disc image is asked for when the digests and text searches found nothing.
    QStringList lastResort() const;
};

// `name` without its first leading article ("the ", "a ", "an ", case-sensitive); none when it has
// none or nothing follows it.
std::optional<QString> strippingLeadingArticle(const QString& name);
