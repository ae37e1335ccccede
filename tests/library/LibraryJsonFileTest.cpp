/*
 * Checks the writer of the library file byte for byte against Qt's own JSON output, and its text
 * against the readers that take it back in. treeText gives the reference bytes, while bare and
 * everyField build the games, which the tests then alter in one or a few fields. The first tests
 * go through awkward strings, numbers, ids and list shapes; the later ones turn to the checked
 * encoder, which refuses numbers that are not finite, and to the text split into parts. No state
 * passes from one test to the next, and the random values come from a fixed seed, so a failure
 * repeats.
 */
#include "library/LibraryJsonFile.h"
#include "core/GameListReader.h"
#include "core/ReferenceDate.h"
#include "support/GameBuilder.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The bytes the file has always held: the JSON tree of the list, indented.
QByteArray treeText(const QList<Game>& games)
{
    return QJsonDocument(gamesToJson(games)).toJson(QJsonDocument::Indented);
}

// The number is padded with zeros to twelve digits, the length of a UUID's last group: 7 gives an
// id ending in 000000000007. Different non-negative numbers therefore give different valid ids,
// titles and roms.
Game bare(int n)
{
    return GameBuilder()
        .id(QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))))
        .titolo(QStringLiteral("Game %1").arg(n))
        .rom(QStringLiteral("/roms/%1.zip").arg(n));
}

// Starts from bare(1), so each call returns the same id, and a caller that needs distinct ids must
// replace it. The values include a fractional rating, Japanese text, a variant without a label, a
// time with milliseconds and both ends of the 64-bit range. favorite is set to false rather than
// left unset, so a writer that drops false values would be caught.
Game everyField()
{
    return GameBuilder(bare(1))
        .anno(1996)
        .sviluppatore(QStringLiteral("Nazca"))
        .voto(8)
        .votoStelle(4.35)
        .famitsuScore(31)
        .votoFamitsu(9)
        .descrizione(QStringLiteral("Run and gun"))
        .immagine(QStringLiteral("/c.png"))
        .video(QStringLiteral("/v.mp4"))
        .core(QStringLiteral("fbneo"))
        .system(QStringLiteral("Neo Geo"))
        .romSHA1(QStringLiteral("ab"))
        .romSHA1s(QStringList{"ab", "cd"})
        .canonicalTitle(QStringLiteral("metal slug"))
        .variants(QList<GameVariant>{{bare(2).id, QStringLiteral("CD"), "/r.chd", "neocd", "Neo Geo CD"},
                                     {bare(3).id, std::nullopt, "/s.chd", "neocd", "Neo Geo CD"}})
        .titoloOriginale(QStringLiteral("メタルスラッグ"))
        .dataPubblicazione(QStringLiteral("1996-04-19"))
        .genere(QStringLiteral("Action"))
        .tema(QStringLiteral("War"))
        .origine(QStringLiteral("JP"))
        .sviluppo(QStringLiteral("Nazca"))
        .pubblicazione(QStringLiteral("SNK"))
        .modalita(QStringLiteral("2P"))
        .completato(true)
        .lastOpened(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 987), Qt::UTC))
        .openCount(std::numeric_limits<qint64>::max())
        .totalPlayTimeSeconds(std::numeric_limits<qint64>::min())
        .favorite(false)
        .userEdited(true)
        .source(QStringLiteral("catalog"))
        .note(QStringLiteral("hard"));
}

} // namespace

TEST(LibraryJsonFile, WritesTheSameBytesAsTheJsonTree)
{
    // The lone surrogates are put together from QChar because C++ does not accept them as escapes
    // in a literal. They have no valid UTF-8 form, so the writer has to match whatever the JSON
    // tree puts in their place.
    const QStringList oddStrings{
        QString(),
        QStringLiteral("quote \" and back\\slash / slash"),
        QStringLiteral("tab\tnew line\ncarriage\rform\fback\b"),
        QString(QChar(0)) + QStringLiteral("nul and \u0001 \u001f"),
        QStringLiteral("delete \u007f, line separator \u2028, no-break \u00a0"),
        QStringLiteral("Pokémon ポケモン 😀"),
        QString(QChar(0xD800)) + QStringLiteral(" lone high"),
        QStringLiteral("lone low ") + QString(QChar(0xDC00)),
        QString::fromUtf16(u"\uFFFF\uFFFE non-characters"),
    };
    // These sit where the written form or the exactness of a double changes. 9007199254740992 is
    // 2^53, past which odd integers can no longer be held; 9.3e18 is just beyond the largest
    // qint64, so a writer that casts whole numbers to 64 bits must not do so here. -0.0 compares
    // equal to 0.0 but carries a sign, and 5e-324 is the smallest positive double.
    const QList<double> oddNumbers{0.0,
                                   -0.0,
                                   0.1,
                                   4.35,
                                   -3.0,
                                   1e15,
                                   1e16,
                                   9007199254740992.0,
                                   9007199254740994.0,
                                   1e17,
                                   1.8446744073709552e19,
                                   9.3e18,
                                   1e300,
                                   5e-324,
                                   726494400.5,
                                   -1e17,
                                   123.456e-10};

    QList<Game> games{everyField(), bare(4)};
    for (qsizetype i = 0; i < oddStrings.size(); ++i) {
        Game g = everyField();
        // Replaces the id all everyField games share. The strings take 10 to 18, the numbers start
        // at 100 and the random games at 1000, so the ranges do not meet.
        g.id = bare(int(10 + i)).id;
        g.titolo = oddStrings[i];
        g.note = oddStrings[i];
        g.romSHA1s = QStringList{oddStrings[i]};
        (*g.variants)[0].label = oddStrings[i];
        games.append(g);
    }
    for (qsizetype i = 0; i < oddNumbers.size(); ++i) {
        Game g = bare(int(100 + i));
        g.votoStelle = oddNumbers[i];
        // The number serves as a date too, scaled down by a million: 1e17 becomes 1e11 seconds
        // from the reference date.
        g.lastOpened = ReferenceDate::fromSeconds(oddNumbers[i] / 1e6);
        // Gives 0, -7919, -15838 and so on, so whole numbers are also written as zero and as
        // negatives.
        g.anno = static_cast<qint64>(i) * -7919;
        games.append(g);
    }
    // Ratings and dates of every magnitude, from a fixed seed.
    QRandomGenerator random(20241214);
    for (int i = 0; i < 2000; ++i) {
        Game g = bare(1000 + i);
        quint64 bits = random.generate64();
        double value = 0;
        // Taking 64 random bits as a double spreads the ratings over the whole range of exponents,
        // which generateDouble, staying between 0 and 1, would not. Some patterns are infinities
        // or NaN; those are replaced by a rating below 10, since this list must also pass
        // encodeChecked.
        std::memcpy(&value, &bits, sizeof value);
        g.votoStelle = std::isfinite(value) ? value : random.generateDouble() * 10;
        // Dates fall within a billion seconds, about 31.7 years, on either side of the reference
        // date.
        g.lastOpened = ReferenceDate::fromSeconds(random.bounded(2e9) - 1e9);
        games.append(g);
    }
    games.append(Game{}); // the null id
    // Ids with every hex letter, the game's and its variant's.
    Game lettered = everyField();
    lettered.id = QUuid(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0fabcdef12}"));
    (*lettered.variants)[0].id = QUuid(QStringLiteral("{fedcba98-7654-4321-bafe-dcba98765432}"));
    games.append(lettered);
    // The lists are set here but hold nothing, unlike in bare(4), where they were never set. The
    // two states have to be written as the tree writes them.
    Game emptyLists = bare(5);
    emptyLists.romSHA1s = QStringList{};
    emptyLists.variants = QList<GameVariant>{};
    games.append(emptyLists);

    EXPECT_EQ(LibraryJsonFile::encode({}), treeText({}));
    // Each game goes alone first and the loop stops at the first difference with its title, which
    // is far easier to trace than a mismatch in the whole text. The full list afterwards adds the
    // separators between records.
    for (const Game& g : std::as_const(games))
        ASSERT_EQ(LibraryJsonFile::encode({g}), treeText({g})) << g.titolo.toStdString();
    EXPECT_EQ(LibraryJsonFile::encode(games), treeText(games));
    EXPECT_EQ(LibraryJsonFile::encodeChecked(games), treeText(games));
}

// Plain ASCII goes out in runs of eight units: an odd unit (escaped, not ASCII, a surrogate) at
// any place in or around a run, in a text of any length, still gives the JSON writer's bytes.
TEST(LibraryJsonFile, AnOddUnitAnywhereInARunWritesTheSameBytes)
{
    // The units mark the borders of the encoding: 0x1F is the last control character, 0x7F the
    // last ASCII one, 0x80 and 0x7FF the first and last with two UTF-8 bytes, 0x800 the first with
    // three. The surrogates 0xD800 and 0xDC00 stand alone, as one unit is inserted at a time.
    const char16_t oddUnits[] = {u'"',  u'\\', u'\n',  0x1F,   0x7F,   0x80,  0xE9,
                                 0x7FF, 0x800, 0x2028, 0xD800, 0xDC00, 0xFFFF};
    const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789 ~!");
    for (const char16_t odd : oddUnits) {
        // Twenty plain units make two runs of eight and a rest of four, so the odd unit lands
        // before, inside, between and after runs. at == length puts it at the very end. That is
        // 231 places for each unit.
        for (qsizetype length = 0; length <= 20; ++length) {
            for (qsizetype at = 0; at <= length; ++at) {
                Game g = bare(7);
                g.titolo = plain.left(length);
                g.titolo.insert(at, QChar(odd));
                g.rom = plain.left(length);
                ASSERT_EQ(LibraryJsonFile::encode({g}), treeText({g}))
                    << "unit " << int(odd) << " at " << at << " of " << length;
            }
        }
    }
}

// Each 64-bit field holds its extremes through a save and a read, by the streaming pass and by
// the tree decoder alike.
TEST(LibraryJsonFile, SixtyFourBitExtremesReadBackAfterASave)
{
    using Field = void (*)(Game&, qint64);
    // The setters capture nothing, so they convert to plain function pointers and one loop can
    // serve all six fields.
    const struct {
        const char* name;
        Field set;
    } fields[] = {
        {"anno", [](Game& g, qint64 v) { g.anno = v; }},
        {"voto", [](Game& g, qint64 v) { g.voto = v; }},
        {"famitsuScore", [](Game& g, qint64 v) { g.famitsuScore = v; }},
        {"votoFamitsu", [](Game& g, qint64 v) { g.votoFamitsu = v; }},
        {"openCount", [](Game& g, qint64 v) { g.openCount = v; }},
        {"totalPlayTimeSeconds", [](Game& g, qint64 v) { g.totalPlayTimeSeconds = v; }},
    };
    for (const auto& f : fields) {
        for (const qint64 value : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
            SCOPED_TRACE(std::string(f.name) + " = " + std::to_string(value));
            Game g = everyField();
            f.set(g, value);
            // Both games carry the id of bare(1). The comparison below holds only if the readers
            // give back both records.
            const QList<Game> games{bare(1), g};
            const auto saved = LibraryJsonFile::encodeChecked(games);
            ASSERT_TRUE(saved);
            ASSERT_TRUE(saved->contains(QByteArray::number(value)));
            for (const auto& read : {GameListReader::read(*saved), GameListReader::readWithTree(*saved)}) {
                ASSERT_TRUE(read);
                // Encoding what was read compares all fields at once. A value that passed through
                // a double would show up here: 9223372036854775807 would come back as
                // 9223372036854775808 or not fit at all.
                EXPECT_EQ(treeText(*read), *saved);
            }
        }
    }
}

TEST(LibraryJsonFile, RefusesANumberJsonCannotHoldAndSaysWhere)
{
    const struct {
        const char* name;
        double rating;
        const char* where;
    } cases[] = {
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "[1].votoStelle"},
        {"infinity", std::numeric_limits<double>::infinity(), "[1].votoStelle"},
        {"minus infinity", -std::numeric_limits<double>::infinity(), "[1].votoStelle"},
    };
    for (const auto& c : cases) {
        Game g = bare(2);
        g.votoStelle = c.rating;
        QString error;
        // The faulty game is in the list twice, at places 1 and 2 counted from zero, and the
        // message must name the first.
        EXPECT_FALSE(LibraryJsonFile::encodeChecked({bare(1), g, g}, &error)) << c.name;
        EXPECT_EQ(error, QStringLiteral("the number at %1 is not finite and cannot be written as JSON")
                             .arg(QLatin1String(c.where)))
            << c.name;
        // Unchecked, it is written as the JSON tree writes it.
        EXPECT_EQ(LibraryJsonFile::encode({g}), treeText({g})) << c.name;
    }

    // In a long list the first such number is named by its place in the whole list.
    QList<Game> games;
    for (int i = 0; i < 5000; ++i)
        games.append(bare(i));
    games[3210].votoStelle = std::numeric_limits<double>::infinity();
    games[4321].votoStelle = std::numeric_limits<double>::quiet_NaN();
    QString error;
    EXPECT_FALSE(LibraryJsonFile::encodeChecked(games, &error));
    EXPECT_EQ(error,
              QStringLiteral("the number at [3210].votoStelle is not finite and cannot be written as JSON"));
}

// The text in parts, around the part size and across several parts: its pieces are the file's
// bytes, each part reads back on its own, and a single changed byte is told apart.
TEST(LibraryJsonFile, TextInPartsIsTheFileAndReadsBackWhole)
{
    for (const int count : {0, 1, 255, 256, 257, 1024, 1025, 3000}) {
        SCOPED_TRACE(count);
        QList<Game> games;
        // Long and short records alternate. The long ones all share one id, so the read-back count
        // below has to count records and not distinct ids.
        for (int i = 0; i < count; ++i)
            games.append(i % 2 ? bare(i) : everyField());
        const QByteArray expected = treeText(games);

        const auto text = LibraryJsonFile::encodeCheckedReadBack(games);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->joined(), expected);
        EXPECT_EQ(text->size(), expected.size());
        // The count may be missing, as it is for encodeInParts below, so this fails both for a
        // wrong count and for one never taken.
        EXPECT_EQ(text->readBack(), qsizetype(count));
        EXPECT_EQ(LibraryJsonFile::encodeInParts(games).joined(), expected);
        EXPECT_FALSE(LibraryJsonFile::encodeInParts(games).readBack()) << "counted only when asked";

        // Handed over piece by piece while the later parts are written: the same bytes, in order.
        QByteArray handedOver;
        // nullptr stands in the place of the error text. Each piece comes as a view that owns no
        // bytes, so the callback copies them at once.
        const auto streamed = LibraryJsonFile::encodeCheckedReadBack(
            games, nullptr, [&handedOver](QByteArrayView piece) { handedOver.append(piece); });
        ASSERT_TRUE(streamed);
        EXPECT_EQ(handedOver, expected);
        EXPECT_EQ(streamed->readBack(), qsizetype(count));

        // The streamed text kept no bytes: it never claims a file holds it.
        EXPECT_TRUE(streamed->streamed());
        EXPECT_TRUE(streamed->pieces().isEmpty());
        EXPECT_EQ(streamed->size(), expected.size());
        EXPECT_FALSE(streamed->holds(expected));
        EXPECT_TRUE(text->holds(expected));
        // Changes the first, middle and last byte in turn. The last index is valid even for no
        // games, because an empty array still has its brackets.
        for (const qsizetype at : {qsizetype(0), expected.size() / 2, expected.size() - 1}) {
            QByteArray altered = expected;
            // A byte that is already 'x' becomes 'y', so the altered text differs whatever stood
            // there.
            altered[at] = altered[at] == 'x' ? 'y' : 'x';
            EXPECT_FALSE(text->holds(altered)) << at;
        }
        // One byte short and one byte long: comparing just the common length would let both
        // through.
        EXPECT_FALSE(text->holds(expected.chopped(1)));
        EXPECT_FALSE(text->holds(QByteArray(expected + ' ')));
    }
}
