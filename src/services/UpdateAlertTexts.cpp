/*
 * Builds the update check's alerts as plain values; showing them is left to the caller. The texts
 * for the outcomes of a check come from a constant table with one row per language, picked by the
 * language passed in. The alerts about a refused address or a missing browser go through
 * localizedText() instead and take no language. Each function fills the placeholders and returns
 * title, text and buttons, whose order matters because the caller gets back the index of the
 * button chosen.
 */
#include "services/UpdateAlertTexts.h"

#include "core/LocalizationManager.h"

#include <QUrl>

#include <array>

namespace UpdateAlertTexts {
namespace {

// %1 is the feed's version in the announcement title, the running version in the texts that show it,
// and the settings file in the not-configured text.
struct Texts {
    // Each member points to a zero-terminated UTF-16 literal, so the whole table is constant data
    // and a QString is made only when an alert needs it.
    const char16_t* announcementTitle;
    const char16_t* announcementText;
    // Becomes button 0 of the announcement, the index on which UpdateManager::present() opens the
    // page.
    const char16_t* download;
    const char16_t* later;
    const char16_t* upToDateTitle;
    const char16_t* upToDateText;
    const char16_t* failedTitle;
    // Has no placeholder, so failed() uses it without arg().
    const char16_t* failedText;
    const char16_t* notConfiguredTitle;
    const char16_t* notConfiguredText;
};

// In the order of SupportedLanguage: en, it, fr, es, de.
constexpr std::array<Texts, 5> table{{
    {u"Zorvane %1 is available",
     u"You have version %1. Download the new version from the website and install it; your library and "
     u"settings are kept.",
     u"Download", u"Later", u"Zorvane is up to date", u"You have the latest version (%1).",
     u"Could not check for updates", u"Check your internet connection and try again.",
     u"No update source configured",
     u"Zorvane has no address to look for new versions. Set update_feed_base_url in %1 to the address of "
     u"the update feed."},
    {u"È disponibile Zorvane %1",
     u"Hai la versione %1. Scarica la nuova versione dal sito e installala: libreria e impostazioni restano.",
     u"Scarica", u"Più tardi", u"Zorvane è aggiornato", u"Hai l'ultima versione (%1).",
     u"Impossibile cercare aggiornamenti", u"Controlla la connessione a internet e riprova.",
     u"Nessuna fonte di aggiornamenti configurata",
     u"Zorvane non ha un indirizzo in cui cercare nuove versioni. Imposta update_feed_base_url in %1 con "
     u"l'indirizzo del feed degli aggiornamenti."},
    {u"Zorvane %1 est disponible",
     u"Vous avez la version %1. Téléchargez la nouvelle version sur le site et installez-la ; votre "
     u"bibliothèque et vos réglages sont conservés.",
     u"Télécharger", u"Plus tard", u"Zorvane est à jour", u"Vous avez la dernière version (%1).",
     u"Impossible de rechercher des mises à jour", u"Vérifiez votre connexion internet et réessayez.",
     u"Aucune source de mises à jour configurée",
     u"Zorvane n'a pas d'adresse où chercher les nouvelles versions. Indiquez l'adresse du flux de mises à "
     u"jour dans update_feed_base_url, dans %1."},
    {u"Zorvane %1 está disponible",
     u"Tienes la versión %1. Descarga la nueva versión del sitio web e instálala; tu biblioteca y ajustes se "
     u"conservan.",
     u"Descargar", u"Más tarde", u"Zorvane está actualizado", u"Tienes la última versión (%1).",
     u"No se pudo buscar actualizaciones", u"Comprueba tu conexión a internet e inténtalo de nuevo.",
     u"No hay ninguna fuente de actualizaciones configurada",
     u"Zorvane no tiene ninguna dirección donde buscar versiones nuevas. Indica la dirección del canal de "
     u"actualizaciones en update_feed_base_url, en %1."},
    {u"Zorvane %1 ist verfügbar",
     u"Du hast Version %1. Lade die neue Version von der Website und installiere sie; Bibliothek und "
     u"Einstellungen bleiben erhalten.",
     u"Laden", u"Später", u"Zorvane ist aktuell", u"Du hast die neueste Version (%1).",
     u"Update-Suche nicht möglich", u"Prüfe deine Internetverbindung und versuche es erneut.",
     u"Keine Update-Quelle eingerichtet",
     u"Zorvane hat keine Adresse, unter der es nach neuen Versionen suchen kann. Trage die Adresse des "
     u"Update-Feeds in %1 unter update_feed_base_url ein."},
}};

// The enum value is the row index: value 2 gives the French row. The subscript is not
// range-checked, so a new language needs its row, in the enum's order, before it can be passed in.
const Texts& textsFor(SupportedLanguage language)
{
    return table[static_cast<std::size_t>(language)];
}

// Reads up to the literal's terminating zero and returns a QString of its own, which arg() can
// then fill.
QString text(const char16_t* value)
{
    return QString::fromUtf16(value);
}

// One label serves all rows, so the table has no column for it. The alerts built with
// localizedText() look up their own "ok" instead.
const QString ok = QStringLiteral("OK");

} // namespace

// The two versions go to different places: with 1.3 in the feed and 1.2 running, the English title
// says "Zorvane 1.3 is available" and the text begins "You have version 1.2."
UpdateAlert announcement(SupportedLanguage language, const UpdateInfo& info, const QString& currentVersion)
{
    const Texts& t = textsFor(language);
    QString body = text(t.announcementText).arg(currentVersion);
    // The notes are appended after arg() has run, so a "%1" inside them stays as written.
    if (info.notes)
        body += QStringLiteral("\n\n") + *info.notes;
    // The download label must stay first, since present() compares the chosen index with 0.
    return {text(t.announcementTitle).arg(info.version), body, {text(t.download), text(t.later)}};
}

// Shows the running version, not the feed's, which may be older than the one running.
UpdateAlert upToDate(SupportedLanguage language, const QString& currentVersion)
{
    const Texts& t = textsFor(language);
    return {text(t.upToDateTitle), text(t.upToDateText).arg(currentVersion), {ok}};
}

// Both kinds of UpdateError end in this one text; which of them it was goes only to the log.
UpdateAlert failed(SupportedLanguage language)
{
    const Texts& t = textsFor(language);
    return {text(t.failedTitle), text(t.failedText), {ok}};
}

// The file name fills %1, which stands at a different point of the sentence from one language to
// another.
UpdateAlert notConfigured(SupportedLanguage language, const QString& settingsFile)
{
    const Texts& t = textsFor(language);
    return {text(t.notConfiguredTitle), text(t.notConfiguredText).arg(settingsFile), {ok}};
}

// The address is shown trimmed, the same form in which UpdateCore judged it. It is passed before
// the settings file, so the message's placeholders have to follow that order.
UpdateAlert notHttps(const QString& address, const QString& settingsFile)
{
    return {localizedText(QStringLiteral("update_feed_not_https_title")),
            localizedText(QStringLiteral("update_feed_not_https_message"), {address.trimmed(), settingsFile}),
            {localizedText(QStringLiteral("ok"))}};
}

// Takes the same two arguments in the same order as notHttps(), but uses the message for an
// address whose scheme is not the problem.
UpdateAlert unusableAddress(const QString& address, const QString& settingsFile)
{
    return {localizedText(QStringLiteral("update_feed_unusable_title")),
            localizedText(QStringLiteral("update_feed_unusable_message"), {address.trimmed(), settingsFile}),
            {localizedText(QStringLiteral("ok"))}};
}

// Used after the opener has reported failure, so the address in the text is what the user has left
// to reach the page.
UpdateAlert noBrowser(const QUrl& page)
{
    return {localizedText(QStringLiteral("update_no_browser_title")),
            localizedText(QStringLiteral("update_no_browser_message"), {page.toString()}),
            {localizedText(QStringLiteral("ok"))}};
}

} // namespace UpdateAlertTexts
