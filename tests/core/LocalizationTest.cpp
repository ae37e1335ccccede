/*
 * Checks how the app picks its language, builds its text table from JSON files, fills in format
 * strings, and whether the shipped tables agree with each other. The fixture tests store a
 * language preference and often write small tables into a temporary folder, and only then
 * construct a LocalizationManager, since its constructor reads both. The count test uses the same
 * preference file but reads the shipped tables from the Qt resources. The StringTables tests open
 * those resources directly, with no manager. StringFormatter links the parts: it renders the
 * texts, and its placeholder lists are the measure for comparing tables.
 */
#include "core/AppPrefs.h"
#include "core/LocalizationManager.h"
#include "core/StringFormatter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

// GoogleTest builds a new fixture object for each test, so preferences and tables written by one
// test are not seen by the next.
class LocalizationTest : public ::testing::Test {
  protected:
    // TearDown runs before the dir member is destroyed, so the preferences are pointed elsewhere
    // while the folder of prefs.conf still exists.
    void SetUp() override { AppPrefs::useSettingsFile(dir.filePath(QStringLiteral("prefs.conf"))); }
    void TearDown() override { AppPrefs::useSettingsFile({}); }

    // The path is relative to the res folder that root() returns. The ASSERT leaves only this
    // helper when the open fails; the calling test is marked as failed but goes on. The file is
    // closed when f goes out of scope, so its bytes are on disk before a manager reads them.
    void write(const QString& relative, const QByteArray& json)
    {
        const QString path = dir.filePath(QStringLiteral("res/") + relative);
        // QFile::open does not create missing folders, so the parent has to be made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    QString root() const { return dir.filePath(QStringLiteral("res")); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(LocalizationTest, MergeOrderAndFallback)
{
    write("Localizations/en.json", R"({"k1":"en1","k2":"en2","k4":"en4"})");
    write("Localizations/ui.en.json", R"({"k4":"ui-en4"})");
    write("Localizations/de.json", R"({"k1":"de1"})");
    // Has to come before the constructor, which takes its language from here; the list of
    // preferred languages is empty.
    AppPrefs::setValue(LocalizationManager::preferenceKey, QStringLiteral("de"));
    LocalizationManager m(root(), {});
    EXPECT_EQ(m.currentLanguage(), SupportedLanguage::de);
    EXPECT_EQ(m.localized("k1"), QStringLiteral("de1"));
    // The German table has no k2, so the English text shows through. k3 is in no table and comes
    // back as the key itself. k4 is in both English files, and ui.en.json wins over en.json.
    EXPECT_EQ(m.localized("k2"), QStringLiteral("en2"));
    EXPECT_EQ(m.localized("k3"), QStringLiteral("k3"));
    EXPECT_EQ(m.localized("k4"), QStringLiteral("ui-en4"));

    // This file appears after the manager has loaded, so k1 can turn from de1 into ui-de1 only if
    // the assignment reads the files again, although the language stays German.
    write("Localizations/ui.de.json", R"({"k1":"ui-de1"})");
    m.setCurrentLanguage(SupportedLanguage::de); // assignment always reloads
    EXPECT_EQ(m.localized("k1"), QStringLiteral("ui-de1"));
}

TEST_F(LocalizationTest, SubFolderWinsOverRootAndRootAddsMissingKeys)
{
    // Key a is in both files with different texts, which shows which one wins; b is only in the
    // root file, which shows that the root is still read.
    write("Localizations/it.json", R"({"a":"cartella"})");
    write("it.json", R"({"a":"radice","b":"solo radice"})");
    AppPrefs::setValue(LocalizationManager::preferenceKey, QStringLiteral("it"));
    LocalizationManager m(root(), {});
    EXPECT_EQ(m.localized("a"), QStringLiteral("cartella"));
    EXPECT_EQ(m.localized("b"), QStringLiteral("solo radice"));
}

TEST_F(LocalizationTest, TableWithANonTextValueContributesNothing)
{
    // The number under b spoils the whole table, so the valid text under a is dropped too and its
    // lookup falls back to the key.
    write("Localizations/en.json", R"({"a":"text","b":3})");
    LocalizationManager m(root(), {QStringLiteral("en-US")});
    EXPECT_TRUE(m.localizedStrings().isEmpty());
    EXPECT_EQ(m.localized("a"), QStringLiteral("a"));
}

TEST_F(LocalizationTest, LanguageChoice)
{
    // An empty stored value means that the preference is absent, not that it holds an empty text.
    struct Case {
        std::optional<QString> stored;
        QStringList preferred;
        SupportedLanguage expected;
    };
    // A stored value is considered before the preferred list, even when it is not recognised:
    // "portuguese" gives English although de-DE is preferred. A stored "FR" shows that case is
    // ignored, "Deutsch" that a language's own name is accepted, and es-MX that the region is
    // dropped.
    const std::vector<Case> cases{
        {std::nullopt, {QStringLiteral("es-MX")}, SupportedLanguage::es},
        {std::nullopt, {QStringLiteral("C")}, SupportedLanguage::en},
        {std::nullopt, {}, SupportedLanguage::en},
        {QStringLiteral("portuguese"), {QStringLiteral("de-DE")}, SupportedLanguage::en},
        {QStringLiteral("FR"), {}, SupportedLanguage::fr},
        {QStringLiteral("Deutsch"), {}, SupportedLanguage::de},
    };
    for (const Case& c : cases) {
        // The rows share one preference file, so a row without a stored value has to remove what
        // an earlier row may have left.
        if (c.stored)
            AppPrefs::setValue(LocalizationManager::preferenceKey, *c.stored);
        else
            AppPrefs::remove(LocalizationManager::preferenceKey);
        // The row is const, so a copy is changed. "C" becomes "en" here, before the constructor
        // sees the list.
        QStringList preferred = c.preferred;
        for (QString& p : preferred)
            if (p == QLatin1String("C"))
                p = QStringLiteral("en");
        LocalizationManager m(root(), preferred);
        EXPECT_EQ(m.currentLanguage(), c.expected) << c.stored.value_or("-").toStdString();
        // Also proves that the stored spelling is left alone: "FR" stays "FR" and is not rewritten
        // as "fr".
        EXPECT_EQ(AppPrefs::string(LocalizationManager::preferenceKey), c.stored)
            << "the initial choice is not saved";
    }
    EXPECT_EQ(Language::resolve(QStringLiteral("fr-CA")), SupportedLanguage::fr);
    EXPECT_EQ(Language::resolve(QStringLiteral("pt-BR")), SupportedLanguage::en);
    EXPECT_EQ(Language::resolve(QString()), SupportedLanguage::en);
}

// Contrasts the two setters: setLanguage ignores the language already in use, while
// setCurrentLanguage saves and signals even then.
TEST_F(LocalizationTest, SetLanguageOnlyActsOnAChange)
{
    LocalizationManager m(root(), {QStringLiteral("en")});
    int changes = 0;
    // The lambda runs during the emit, so the counter can be read right after each call.
    QObject::connect(&m, &LocalizationManager::currentLanguageChanged, [&] { ++changes; });
    m.setLanguage(SupportedLanguage::en);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(AppPrefs::contains(LocalizationManager::preferenceKey));
    // Same language as before, yet the count goes from 0 to 1 and the preference is written for
    // the first time.
    m.setCurrentLanguage(SupportedLanguage::en);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(AppPrefs::string(LocalizationManager::preferenceKey), QStringLiteral("en"));
    m.setLanguage(SupportedLanguage::it);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(AppPrefs::string(LocalizationManager::preferenceKey), QStringLiteral("it"));
}

TEST(StringFormatter, FormatsTableText)
{
    struct Case {
        const char* format;
        QVariantList args;
        const char* expected;
    };
    // Arguments are taken in order unless a position is given, as in %2$@. A placeholder without
    // an argument stays in the text, be it the second of two with one argument or %5$@ with one.
    // Surplus arguments are ignored, and an unknown %z or a lone % is kept as it is.
    const std::vector<Case> cases{
        {"%@ games", {QStringLiteral("12")}, "12 games"},
        {"%d of %lld", {3, qint64(10)}, "3 of 10"},
        {"%.1f GB", {2.345}, "2.3 GB"},
        {"%2$@ before %1$@", {QStringLiteral("a"), QStringLiteral("b")}, "b before a"},
        {"100%% sure", {}, "100% sure"},
        {"missing %@ and %d", {QStringLiteral("x")}, "missing x and %d"},
        {"extra", {1, 2}, "extra"},
        {"odd %z % end %", {}, "odd %z % end %"},
        {"%5$@", {QStringLiteral("a")}, "%5$@"},
        {"%s and %i", {QStringLiteral("s"), 4}, "s and 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringFormatter::format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected))
            << c.format;
    // The list is normalised: %1$lld is reported as %1$d, and %% is left out because it takes no
    // argument. The table tests below rely on this when they compare texts.
    EXPECT_EQ(StringFormatter::placeholders(QStringLiteral("%@ %1$lld %.1f %%")),
              (QStringList{"%@", "%1$d", "%.1f"}));
}

// The shipped tables: every language has every English key, translated, with the same placeholders.
TEST(StringTables, EveryLanguageMatchesEnglish)
{
    // A file that cannot be opened gives an empty object without a failure here. The check inside
    // is an EXPECT because an ASSERT returns no value and would not compile in a lambda that
    // returns one.
    const auto load = [](const QString& name) {
        QFile f(QStringLiteral(":/Localizations/") + name + QStringLiteral(".json"));
        if (!f.open(QIODevice::ReadOnly))
            return QJsonObject();
        const auto doc = QJsonDocument::fromJson(f.readAll());
        EXPECT_TRUE(doc.isObject()) << name.toStdString();
        return doc.object();
    };
    // Texts that are the same word in the other language.
    const QSet<QString> sameInTranslation{
        QStringLiteral("OK"),     QStringLiteral("RetroArch"), QStringLiteral("OpenBOR"),
        QStringLiteral("BIOS"),   QStringLiteral("Zorvane"),   QStringLiteral("ScreenScraper"),
        QStringLiteral("Genre"),  QStringLiteral("Error"),     QStringLiteral("Core"),
        QStringLiteral("Modes"),  QStringLiteral("System"),    QStringLiteral("Actions"),
        QStringLiteral("Badge"),  QStringLiteral("Note"),      QStringLiteral("%d h"),
        QStringLiteral("%d min"), QStringLiteral("Video"),     QStringLiteral("Wikidata"),
        QStringLiteral("Europe"), QStringLiteral("Japan"),     QStringLiteral("Version")};
    for (const QString& prefix : {QString(), QStringLiteral("ui.")}) {
        const QJsonObject english = load(prefix + QStringLiteral("en"));
        // An empty English table would leave the key loop below with nothing to compare, so the
        // test stops here for the main table.
        if (prefix.isEmpty()) {
            ASSERT_FALSE(english.isEmpty());
        }
        for (const char* code : {"it", "fr", "es", "de"}) {
            const QJsonObject table = load(prefix + QLatin1String(code));
            for (auto it = english.begin(); it != english.end(); ++it) {
                const std::string where =
                    QString(prefix + QLatin1String(code) + QStringLiteral(": ") + it.key()).toStdString();
                // An ASSERT, so the first missing key ends the test; the differences checked after
                // it are collected and the loop goes on.
                ASSERT_TRUE(table.contains(it.key())) << where << " is missing";
                const QString text = table.value(it.key()).toString();
                const QString en = it->toString();
                EXPECT_EQ(StringFormatter::placeholders(text), StringFormatter::placeholders(en)) << where;
                // English texts of up to three characters may stay the same. Longer ones, such as
                // the four letters of "BIOS", need an entry in the set, which is matched by the
                // English text and not by the key.
                if (en.size() > 3 && !sameInTranslation.contains(en)) {
                    EXPECT_NE(text, en) << where << " is still English";
                }
            }
            // The opposite direction: finds keys that only the translation has, which the loop
            // over the English keys cannot see.
            for (auto it = table.begin(); it != table.end(); ++it)
                EXPECT_TRUE(english.contains(it.key())) << QString(prefix + QLatin1String(code)).toStdString()
                                                        << " has extra key " << it.key().toStdString();
        }
    }
}

// Texts with a count read in the singular or the plural by the language's rule (French takes the
// singular for 0 as well); a text without a singular entry is used for every count.
TEST_F(LocalizationTest, CountTextsTakeTheLanguagesSingularOrPlural)
{
    struct Case {
        SupportedLanguage language;
        const char* key;
        const char* zero;
        const char* one;
        const char* two;
    };
    using L = SupportedLanguage;
    // The results_found texts show no number, so there the count only selects the form. The last
    // row has one wording for every count.
    const std::vector<Case> cases{
        {L::en, "games_count", "0 games", "1 game", "2 games"},
        {L::it, "games_count", "0 giochi", "1 gioco", "2 giochi"},
        {L::fr, "games_count", "0 jeu", "1 jeu", "2 jeux"},
        {L::es, "games_count", "0 juegos", "1 juego", "2 juegos"},
        {L::de, "games_count", "0 Spiele", "1 Spiel", "2 Spiele"},
        {L::en, "stats_launch_count_format", "0 launches", "1 launch", "2 launches"},
        {L::it, "stats_launch_count_format", "0 avvii", "1 avvio", "2 avvii"},
        {L::fr, "stats_launch_count_format", "0 lancement", "1 lancement", "2 lancements"},
        {L::es, "stats_launch_count_format", "0 inicios", "1 inicio", "2 inicios"},
        {L::de, "stats_launch_count_format", "0 Starts", "1 Start", "2 Starts"},
        {L::en, "results_found", "results found", "result found", "results found"},
        {L::it, "results_found", "risultati trovati", "risultato trovato", "risultati trovati"},
        {L::fr, "results_found", "résultat trouvé", "résultat trouvé", "résultats trouvés"},
        {L::es, "results_found", "resultados encontrados", "resultado encontrado", "resultados encontrados"},
        {L::de, "results_found", "Ergebnisse gefunden", "Ergebnis gefunden", "Ergebnisse gefunden"},
        {L::en, "library_cleanup_message", "0 games whose ROM files are gone were removed from the library.",
         "1 game whose ROM file is gone was removed from the library.",
         "2 games whose ROM files are gone were removed from the library."},
        {L::de, "wikidata_enrich_done_nomatch_format", "0 ohne Treffer", "1 ohne Treffer", "2 ohne Treffer"},
    };
    for (const Case& c : cases) {
        AppPrefs::setValue(LocalizationManager::preferenceKey, Language::rawValue(c.language));
        // The root ":" is the Qt resource tree, so the shipped tables are loaded instead of files
        // from the temporary folder.
        const LocalizationManager m(QStringLiteral(":"), {});
        const QString key = QString::fromUtf8(c.key);
        const char* expected[] = {c.zero, c.one, c.two};
        // The count is passed twice, first to choose the form and then as the argument for the
        // placeholder. It is also the index into expected, which is why that array runs zero, one,
        // two.
        for (qint64 count : {0, 1, 2})
            EXPECT_EQ(m.localizedCount(key, count, {count}), QString::fromUtf8(expected[count]))
                << Language::rawValue(c.language).toStdString() << ' ' << c.key << ' ' << count;
    }
}

// Every shipped text with a count has a singular beside it, with the same placeholders, unless its
// wording does not change with the count.
TEST(StringTables, CountTextsHaveASingular)
{
    const QSet<QString> sameForEveryCount{
        QStringLiteral("file_name_too_long"),                  // always more than 255 bytes
        QStringLiteral("library_import_damaged"),              // a line number
        QStringLiteral("library_import_bad_record"),           // a record's number
        QStringLiteral("retroarch_crash_message"),             // an exit code
        QStringLiteral("stats_unit_hours"),                    // "h"
        QStringLiteral("stats_unit_minutes"),                  // "min"
        QStringLiteral("wikidata_enrich_done_nomatch_format"), // no noun after the count
    };
    // Matches %d, %lld and %2$d, but not %@, so a number passed as text does not make a text need
    // a singular.
    const QRegularExpression count(QStringLiteral("%(\\d\\$)?(d|i|u|ld|lld)"));
    // English is enough here, because EveryLanguageMatchesEnglish requires the other languages to
    // have the same keys, the singular ones included.
    for (const char* name : {"en", "ui.en"}) {
        QFile f(QStringLiteral(":/Localizations/") + QLatin1String(name) + QStringLiteral(".json"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QJsonObject table = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = table.begin(); it != table.end(); ++it) {
            // Singular entries are skipped themselves; otherwise games_count_one would need a
            // games_count_one_one.
            if (it.key().endsWith(QLatin1String("_one")) || !it->toString().contains(count) ||
                sameForEveryCount.contains(it.key()))
                continue;
            const QString singular = it.key() + QStringLiteral("_one");
            ASSERT_TRUE(table.contains(singular))
                << name << ": " << it.key().toStdString() << " has no singular";
            // The singular has to keep its placeholder instead of spelling out 1, since French
            // uses it for 0 too: "0 jeu", "1 jeu".
            EXPECT_EQ(StringFormatter::placeholders(table.value(singular).toString()),
                      StringFormatter::placeholders(it->toString()))
                << name << ": " << singular.toStdString();
        }
    }
}
