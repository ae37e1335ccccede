/*
 * Checks how Game and GameVariant are read from JSON and written back, which errors a bad record
 * gives, and how the two types compare. Most tests build a record from a fixed set of required
 * members plus a fragment of raw JSON, so a case states only what sets it apart. The record goes
 * through Game::fromJson, and the tests look at the result, the reported error or the object that
 * toJson writes. The last test covers a whole list of records, where the error text also says
 * which record failed.
 */
#include "core/Game.h"
#include "core/ReferenceDate.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSet>

#include <limits>

namespace {

// The members stand without braces so that object() can add more. The id is in lower case, while
// the round-trip test expects it written in upper case.
const char* kRequired = R"("id":"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b","titolo":"Metal Slug","anno":1996,
    "sviluppatore":"Nazca","voto":8,"rom":"/roms/neogeo/mslug.zip","core":"fbneo","system":"Neo Geo")";

// Members in extra follow the required ones, and Qt's parser keeps the last of two equal keys.
// Passing "voto":7.5 therefore replaces the required 8 instead of adding a second value. A
// fragment that does not parse is reported as a test failure here, not as a decoding error later.
QJsonObject object(const QString& extra)
{
    QString text = QStringLiteral("{") + QString::fromUtf8(kRequired);
    if (!extra.isEmpty())
        text += QStringLiteral(",") + extra;
    text += QStringLiteral("}");
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    return doc.object();
}

// Takes the object by value, so removing the key leaves the caller's copy whole.
QJsonObject without(QJsonObject o, const QString& key)
{
    o.remove(key);
    return o;
}

} // namespace

TEST(GameCodec, RequiredOnlyRoundTripsToTheEightKeys)
{
    const auto game = Game::fromJson(object({}));
    ASSERT_TRUE(game);
    EXPECT_EQ(game->titolo, QStringLiteral("Metal Slug"));
    EXPECT_EQ(game->anno, 1996);
    const QJsonObject encoded = game->toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical list. The exact match also shows
    // that absent optional members are not written as null.
    EXPECT_EQ(encoded.keys(),
              (QStringList{"anno", "core", "id", "rom", "sviluppatore", "system", "titolo", "voto"}));
    EXPECT_EQ(encoded.value("id").toString(), QStringLiteral("6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B"));
}

// kind and key count only when ok is false. Rows that must decode fill them with dataCorrupted and
// an empty key, which are never compared.
struct DecodeCase {
    const char* name;
    QJsonObject input;
    bool ok;
    JsonDecodeError::Kind kind;
    const char* key;
};

TEST(GameCodec, DecodeTable)
{
    using K = JsonDecodeError::Kind;
    // A required member that is null gives valueNotFound, whereas one that is absent gives
    // keyNotFound. The object is built by hand to set the null on a complete record.
    QJsonObject nullTitle = object({});
    nullTitle.insert("titolo", QJsonValue::Null);
    // Integer members accept integral numbers in the signed 64-bit range however they are written:
    // 8.0 passes, 7.5 does not, and 9223372036854775807 passes while one more is a typeMismatch.
    // For lastOpened, 1e19 seconds is 1e22 milliseconds, past the 64-bit limit of about 9.2e18. An
    // error inside a variant names both levels, as in "variants.rom", without the element's index.
    const std::vector<DecodeCase> cases{
        {"missing id", without(object({}), "id"), false, K::keyNotFound, "id"},
        {"missing system", without(object({}), "system"), false, K::keyNotFound, "system"},
        {"null required title", nullTitle, false, K::valueNotFound, "titolo"},
        {"fractional voto", object(R"("voto":7.5)"), false, K::typeMismatch, "voto"},
        {"string anno", object(R"("anno":"1996")"), false, K::typeMismatch, "anno"},
        {"string favorite", object(R"("favorite":"yes")"), false, K::typeMismatch, "favorite"},
        {"number note", object(R"("note":5)"), false, K::typeMismatch, "note"},
        {"fractional openCount", object(R"("openCount":1.5)"), false, K::typeMismatch, "openCount"},
        {"string in romSHA1s", object(R"("romSHA1s":["ab",3])"), false, K::typeMismatch, "romSHA1s"},
        {"variant without rom",
         object(R"("variants":[{"id":"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b","core":"x","system":"y"}])"),
         false, K::keyNotFound, "variants.rom"},
        {"malformed uuid", object(R"("id":"not-a-uuid")"), false, K::dataCorrupted, "id"},
        {"string lastOpened", object(R"("lastOpened":"2020-01-01")"), false, K::typeMismatch, "lastOpened"},
        {"lastOpened beyond 64-bit milliseconds", object(R"("lastOpened":1e19)"), false, K::typeMismatch,
         "lastOpened"},
        {"largest openCount", object(R"("openCount":9223372036854775807)"), true, K::dataCorrupted, ""},
        {"openCount above 64 bits", object(R"("openCount":9223372036854775808)"), false, K::typeMismatch,
         "openCount"},
        {"smallest openCount", object(R"("openCount":-9223372036854775808)"), true, K::dataCorrupted, ""},
        {"openCount below 64 bits", object(R"("openCount":-99999999999999999999)"), false, K::typeMismatch,
         "openCount"},
        {"integer votoStelle", object(R"("votoStelle":4)"), true, K::dataCorrupted, ""},
        {"integral double voto", object(R"("voto":8.0)"), true, K::dataCorrupted, ""},
        {"optional nulls", object(R"("note":null,"favorite":null,"variants":null)"), true, K::dataCorrupted,
         ""},
        {"unknown keys", object(R"("mystery":{"a":1},"extra":[1,2])"), true, K::dataCorrupted, ""},
        {"lower-case uuid", object(R"("id":"abcdefab-cdef-4abc-8def-abcdefabcdef")"), true, K::dataCorrupted,
         ""},
    };
    for (const DecodeCase& c : cases) {
        JsonDecodeError error;
        const auto game = Game::fromJson(c.input, &error);
        EXPECT_EQ(game.has_value(), c.ok) << c.name;
        // The error is examined only if decoding did fail; a record that wrongly decodes is
        // already reported by the line above.
        if (!c.ok && !game) {
            EXPECT_EQ(error.kind, c.kind) << c.name;
            EXPECT_EQ(error.key, QString::fromUtf8(c.key)) << c.name;
        }
    }
}

// A double cannot hold 9223372036854775807: it rounds to 9223372036854775808, which is out of
// range. These values survive only if the integer is never passed through a double. The same goes
// for -9223372036854775807, which would turn into the minimum.
TEST(GameCodec, SixtyFourBitCountsDecodeExactly)
{
    const auto largest = Game::fromJson(object(R"("openCount":9223372036854775807)"));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->openCount, std::numeric_limits<qint64>::max());
    const auto negative = Game::fromJson(object(R"("openCount":-9223372036854775807)"));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->openCount, -std::numeric_limits<qint64>::max());
    const auto smallest = Game::fromJson(object(R"("totalPlayTimeSeconds":-9223372036854775808)"));
    ASSERT_TRUE(smallest);
    EXPECT_EQ(smallest->totalPlayTimeSeconds, std::numeric_limits<qint64>::min());
}

TEST(GameCodec, AbsentAndNullOptionalsAreOmittedAndUnknownKeysDropped)
{
    // votoStelle is given as the integer 4 and must still be read as a floating-point value. The
    // null note ends up the same as an absent one, so it is not written back.
    const auto game = Game::fromJson(object(R"("note":null,"mystery":1,"votoStelle":4)"));
    ASSERT_TRUE(game);
    EXPECT_FALSE(game->note.has_value());
    ASSERT_TRUE(game->votoStelle.has_value());
    EXPECT_DOUBLE_EQ(*game->votoStelle, 4.0);
    const QJsonObject encoded = game->toJson();
    EXPECT_FALSE(encoded.contains("note"));
    EXPECT_FALSE(encoded.contains("mystery"));
    EXPECT_TRUE(encoded.contains("votoStelle"));
}

TEST(GameCodec, FullRecordRoundTrips)
{
    const auto game = Game::fromJson(object(
        R"("votoStelle":3.5,"famitsuScore":32,"votoFamitsu":30,"descrizione":"d","immagine":"/c.png","video":"/v.mp4",
           "romSHA1":"abc","romSHA1s":["a","b"],"canonicalTitle":"MS","titoloOriginale":"MS1",
           "dataPubblicazione":"1996-05-24","genere":"Run and gun","tema":"war","origine":"JP","sviluppo":"Nazca",
           "pubblicazione":"SNK","modalita":"2","completato":true,"lastOpened":60.5,"openCount":3,
           "totalPlayTimeSeconds":1200,"favorite":true,"userEdited":false,"source":"catalog","note":"n",
           "variants":[{"id":"11111111-2222-4333-8444-555555555555","label":"CD","rom":"/cd.chd","core":"neocd","system":"Neo Geo CD"}])"));
    ASSERT_TRUE(game);
    const auto again = Game::fromJson(game->toJson());
    ASSERT_TRUE(again);
    // The encoded objects are compared because Game's own equality looks at the id alone and would
    // miss any lost member.
    EXPECT_EQ(again->toJson(), game->toJson());
    // Eight required members and 26 optional ones. A new optional member needs to be added to this
    // record and to the count.
    EXPECT_EQ(game->toJson().size(), 34);
    // Half a second is kept through decoding, encoding and decoding again.
    EXPECT_EQ(again->lastOpened, *ReferenceDate::fromSeconds(60.5));
}

TEST(GameCodec, LastOpenedIsSecondsSince2001)
{
    auto game = *Game::fromJson(object({}));
    // One minute past midnight UTC on 1 January 2001, so 60 seconds after the reference date.
    game.lastOpened = QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC);
    EXPECT_EQ(QJsonDocument(game.toJson()).toJson(QJsonDocument::Compact).contains("\"lastOpened\":60"),
              true);
}

TEST(GameCodec, EqualityAndHashByIdAlone)
{
    const Game a = *Game::fromJson(object({}));
    Game b = a;
    b.titolo = QStringLiteral("Other");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    Game c = a;
    c.id = QUuid::createUuid();
    EXPECT_NE(a, c);
    // a and b share an id although their titles differ, so the set keeps one of them beside c.
    EXPECT_EQ(QSet<Game>({a, b, c}).size(), 2);
}

TEST(GameVariantCodec, EqualityIgnoresIdAndComparesLabelPresence)
{
    // Every variant gets a random id, so none of the equalities below could hold if ids were
    // compared.
    GameVariant a{QUuid::createUuid(), QStringLiteral("CD"), "/r", "core", "sys"};
    GameVariant b{QUuid::createUuid(), QStringLiteral("CD"), "/r", "core", "sys"};
    GameVariant noLabel{QUuid::createUuid(), std::nullopt, "/r", "core", "sys"};
    GameVariant noLabel2{QUuid::createUuid(), std::nullopt, "/r", "core", "sys"};
    GameVariant emptyLabel{QUuid::createUuid(), QString(), "/r", "core", "sys"};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(noLabel, noLabel2);
    EXPECT_NE(a, noLabel);
    // An absent label and a present but empty one are different values, though both show no text.
    EXPECT_NE(noLabel, emptyLabel);
}

TEST(GameCodec, LibraryDocument)
{
    const QByteArray good = "[" + QJsonDocument(object({})).toJson() + "]";
    EXPECT_EQ(gamesFromJsonData(good)->size(), 1);
    QString error;
    // A top-level object is refused even though it is valid JSON, and the caller gets a message
    // for it.
    EXPECT_FALSE(gamesFromJsonData("{}", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(gamesFromJsonData("[{\"id\":1}]", &error));
    // Records are numbered from one in the message: the faulty record at index 0 is "record 1:".
    EXPECT_TRUE(error.contains("record 1:"));
    EXPECT_FALSE(gamesFromJsonData("[1,", &error));
}
