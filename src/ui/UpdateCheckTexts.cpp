/*
 * Picks the update check's two labels by switching on the language. English has no return of its
 * own: it breaks out of the switch to the last line, which also answers for a value outside the
 * listed cases.
 */
#include "ui/UpdateCheckTexts.h"

namespace UpdateCheckTexts {

QString checkNow(SupportedLanguage language)
{
    // With no default case, a compiler that checks switches over enums can point out a language
    // added later without a label here.
    switch (language) {
    case SupportedLanguage::en:
        break;
    case SupportedLanguage::it:
        return QStringLiteral("Cerca aggiornamenti…");
    case SupportedLanguage::fr:
        return QStringLiteral("Rechercher des mises à jour…");
    case SupportedLanguage::es:
        return QStringLiteral("Buscar actualizaciones…");
    case SupportedLanguage::de:
        return QStringLiteral("Nach Updates suchen…");
    }
    return QStringLiteral("Check for Updates…");
}

QString checkAtLaunch(SupportedLanguage language)
{
    switch (language) {
    case SupportedLanguage::en:
        break;
    case SupportedLanguage::it:
        return QStringLiteral("Cerca aggiornamenti all'avvio");
    case SupportedLanguage::fr:
        return QStringLiteral("Rechercher les mises à jour au démarrage");
    case SupportedLanguage::es:
        return QStringLiteral("Buscar actualizaciones al iniciar");
    case SupportedLanguage::de:
        return QStringLiteral("Beim Start nach Updates suchen");
    }
    return QStringLiteral("Check for updates at launch");
}

} // namespace UpdateCheckTexts
