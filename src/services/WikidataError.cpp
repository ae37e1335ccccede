/*
 * Maps each kind of Wikidata failure to a localization key, which the error stores as its bytes
 * and looks up as user-facing text on request.
 */
#include "services/WikidataError.h"

#include "core/LocalizationManager.h"

WikidataError::WikidataError(Kind kind) : m_kind(kind), m_what(descriptionKey(kind).toUtf8()) {}

QString WikidataError::descriptionKey(Kind kind)
{
    switch (kind) {
    case Kind::timeout:
        return QStringLiteral("wikidata_error_timeout");
    case Kind::noConnection:
        return QStringLiteral("wikidata_error_no_connection");
    case Kind::tls:
        return QStringLiteral("wikidata_error_tls");
    case Kind::unexpectedStatus:
        return QStringLiteral("wikidata_error_unexpected_status");
    case Kind::unreadableAnswer:
        return QStringLiteral("wikidata_error_unreadable_answer");
    }
    // The switch has no default, so a kind added without a case would get an empty key.
    return QString();
}

QString WikidataError::description() const
{
    return localizedText(descriptionKey(m_kind));
}
