/*
 * Holds GameListReader::read, the streaming reader, to the behaviour of readWithTree, the tree
 * decoder. Each document goes through both, outcome() turns either result into bytes, and the two
 * must be equal; the expected value is thus whatever the tree decoder gives. Small documents cover
 * odd JSON, and generated ones of about 9 MiB cover reading in stretches, in three layouts and
 * with faults placed halfway or at the end. countElements is checked against QJsonDocument and
 * against fixed counts. One test compares decoded fields with literal values.
 */
#include "core/GameListReader.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <vector>

namespace {

// A record with every key, so that each field's reading is exercised.
const QByteArray kFull = R"({"id":"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b","titolo":"Metal Slug","anno":1996,
 "sviluppatore":"Nazca","voto":8,"votoStelle":4.35,"famitsuScore":31,"votoFamitsu":9,
 "descrizione":"Run and gun","immagine":"/c.png","video":"/v.mp4","rom":"/roms/mslug.zip",
 "core":"fbneo","system":"Neo Geo","romSHA1":"ab","romSHA1s":["ab","cd"],"canonicalTitle":"metal slug",
 "variants":[{"id":"00000000-0000-4000-8000-000000000001","label":"CD","rom":"/r.chd","core":"neocd",
 "system":"Neo Geo CD"},{"id":"00000000-0000-4000-8000-000000000002","label":null,"rom":"/s.chd",
 "core":"neocd","system":"Neo Geo CD","extra":{"a":[1,2]}}],
 "titoloOriginale":"メタルスラッグ","dataPubblicazione":"1996-04-19","genere":"Action","tema":"War",
 "origine":"JP","sviluppo":"Nazca","pubblicazione":"SNK","modalita":"2P","completato":true,
 "lastOpened":726494400.25,"openCount":9223372036854775807,"totalPlayTimeSeconds":-5,"favorite":false,
 "userEdited":true,"source":"catalog","note":"hard"})";

// Left without its closing brace so that members can be appended; whoever uses it adds "}" unless
// the record is meant to stay open.
const QByteArray kMinimal = R"({"id":"00000000-0000-4000-8000-00000000000A","titolo":"T","anno":1,
 "sviluppatore":"D","voto":2,"rom":"/r","core":"c","system":"S")";

// The minimal record with `extra` members after the required ones.
QByteArray minimalWith(const QByteArray& extra)
{
    // The extra members come last, so a key that repeats a required one is the later of the two.
    return "[" + kMinimal + "," + extra + "}]";
}

// What a read gives, in one comparable form: the games written by the tree encoder, or the error.
QByteArray outcome(const std::optional<QList<Game>>& games, const QString& error)
{
    // The message becomes part of the result, so two failures are equal only if their texts match.
    if (!games)
        return "failed: " + error.toUtf8();
    // The games are compared in encoded form because Game's equality looks at the id alone.
    return QJsonDocument(gamesToJson(*games)).toJson(QJsonDocument::Compact);
}

struct OddDocument {
    const char* name;
    QByteArray text;
};

} // namespace

// Every document reads to the same games, or fails with the same text, as the tree decoder.
TEST(GameListReader, OddDocumentsReadAsTheTreeDecoderReadsThem)
{
    // Builds an unknown member holding 2000 nested arrays. Qt's JSON parser limits how deep values
    // may nest, so skipping an unknown value has to agree with the tree decoder on depth too.
    QByteArray deep = R"("x":)";
    for (int i = 0; i < 2000; ++i)
        deep += '[';
    for (int i = 0; i < 2000; ++i)
        deep += ']';

    // No row states whether it should be accepted; both readers only have to agree. NUL bytes are
    // added as QByteArray(1, '\0') because a C string would end there. The replace() rows work on
    // a copy, since replace() edits in place and kMinimal is const. Some numbers sit where a
    // double loses precision: 9007199254740993 is 2^53 + 1, and the nearest doubles are
    // 9007199254740992 and 9007199254740994.
    const QList<OddDocument> documents{
        {"full record", "[" + kFull + "]"},
        {"two records", "[" + kFull + "," + kMinimal + "}]"},
        {"empty list", "[]"},
        {"empty list indented", "[\n]\n"},
        {"empty text", ""},
        {"whitespace only", " \n\t"},
        {"object at the top", "{}"},
        {"number in the list", "[1]"},
        {"trailing comma", "[" + kMinimal + "},]"},
        {"trailing bytes", "[" + kMinimal + "}] x"},
        {"trailing whitespace", "[" + kMinimal + "}]\n\n \t"},
        {"trailing NUL", "[" + kMinimal + "}]" + QByteArray(1, '\0')},
        {"byte-order mark", "\xEF\xBB\xBF[" + kMinimal + "}]"},
        {"invalid UTF-8", minimalWith("\"note\":\"a\xFF\"")},
        {"overlong UTF-8", minimalWith("\"note\":\"\xC0\xAF\"")},
        {"encoded surrogate", minimalWith("\"note\":\"\xED\xA0\x80\"")},
        {"lone high surrogate escape", minimalWith(R"("note":"a\ud800b")")},
        {"lone low surrogate escape", minimalWith(R"("note":"\udc00x")")},
        {"surrogate pair escape", minimalWith(R"("note":"\ud83d\ude00")")},
        {"NUL escape", minimalWith(R"("note":"a\u0000b")")},
        {"NUL byte in a string", minimalWith("\"note\":\"a" + QByteArray(1, '\0') + "b\"")},
        {"raw tab in a string", minimalWith("\"note\":\"a\tb\"")},
        {"escaped key", minimalWith(R"("no\u0074e":"x")")},
        {"duplicate key, last wins", minimalWith(R"("note":"first","note":"second")")},
        {"duplicate required key", "[" + kMinimal + R"(,"titolo":null}])"},
        {"duplicate unknown key", minimalWith(R"("zz":1,"zz":"two")")},
        {"integer beyond 64 bits", minimalWith(R"("openCount":99999999999999999999)")},
        {"integer below 64 bits", minimalWith(R"("openCount":-99999999999999999999)")},
        {"smallest 64-bit integer", minimalWith(R"("openCount":-9223372036854775808)")},
        {"largest 64-bit integer", minimalWith(R"("openCount":9223372036854775807)")},
        {"just below the 64-bit range", minimalWith(R"("totalPlayTimeSeconds":-9223372036854775809)")},
        {"smallest 64-bit integer as a decimal", minimalWith(R"("anno":-9.223372036854775808e18)")},
        {"exponent integer", minimalWith(R"("openCount":1e3)")},
        {"integral decimal", minimalWith(R"("openCount":2.0)")},
        {"integral decimal past 2^53", minimalWith(R"("openCount":9007199254740993.0)")},
        {"fraction for an integer", minimalWith(R"("openCount":1.5)")},
        {"dot without digits", minimalWith(R"("openCount":1.)")},
        {"leading zero", minimalWith(R"("openCount":01)")},
        {"minus zero", minimalWith(R"("openCount":-0)")},
        {"huge exponent", minimalWith(R"("votoStelle":1e400)")},
        {"tiny exponent", minimalWith(R"("votoStelle":1e-400)")},
        {"subnormal", minimalWith(R"("votoStelle":5e-324)")},
        {"long mantissa", minimalWith(R"("votoStelle":0.1000000000000000055511151231257827)")},
        {"integer as rating", minimalWith(R"("votoStelle":-9223372036854775807)")},
        {"date out of range", minimalWith(R"("lastOpened":1e300)")},
        {"date as text", minimalWith(R"("lastOpened":"2020")")},
        {"null optionals", minimalWith(R"("note":null,"romSHA1s":null,"variants":null,"favorite":null)")},
        {"null required", "[" + QByteArray(kMinimal).replace("\"T\"", "null") + "}]"},
        {"missing required", "[" + QByteArray(kMinimal).replace("\"titolo\"", "\"title\"") + "}]"},
        {"bad id", "[" + QByteArray(kMinimal).replace("0000000A", "0000000G") + "}]"},
        {"string for a number", minimalWith(R"("openCount":"3")")},
        {"number for a flag", minimalWith(R"("favorite":1)")},
        {"number in the digests", minimalWith(R"("romSHA1s":["ab",1])")},
        {"variant without rom", minimalWith(R"("variants":[{"id":"00000000-0000-4000-8000-000000000001",
            "core":"c","system":"s"}])")},
        {"variant not an object", minimalWith(R"("variants":[1])")},
        {"variant with repeated key", minimalWith(R"("variants":[{"id":"00000000-0000-4000-8000-000000000001",
            "rom":"a","rom":"b","core":"c","system":"s"}])")},
        {"unknown nested values", minimalWith(R"("x":{"y":[{"z":null},true,"s",1.5e9]},"w":[])")},
        {"unknown value nested deeply", minimalWith(deep)},
        {"unclosed", "[" + kMinimal},
    };
    // The two error texts are kept apart, so that neither reader can pass by leaving the other's
    // message in place.
    for (const OddDocument& d : documents) {
        QString streamed;
        QString tree;
        const auto fromStream = GameListReader::read(d.text, &streamed);
        const auto fromTree = GameListReader::readWithTree(d.text, &tree);
        EXPECT_EQ(outcome(fromStream, streamed), outcome(fromTree, tree)) << d.name;
    }
}

namespace {

// The ways a library document is laid out: one record per line, indented over many lines as the
// library file is written, or all on one line.
enum class Form { recordLines, indented, compact };

// One record as lines at their depths: strings holding brackets, commas and escaped quotes, a
// variant, and an unknown value `nesting` arrays deep.
QByteArray recordText(int n, Form form, int nesting)
{
    // Each line carries its depth, which only the indented form uses. The note holds "}, {["
    // within a string, so a cut chosen by punctuation alone, without regard to quotes and escapes,
    // would split a record there.
    QList<std::pair<int, QByteArray>> lines{
        {1, "{"},
        {2, R"("id": "00000000-0000-4000-8000-00000000000A",)"},
        {2, R"("titolo": "T", "anno": 1, "sviluppatore": "D", "voto": 2, "rom": "/r", "core": "c",)"},
        {2, R"("system": "S",)"},
        {2, R"("note": "a, \"b\"] }, {[\\",)"},
        {2, R"("variants": [)"},
        {3, "{"},
        {4, R"("id": "00000000-0000-4000-8000-000000000001", "rom": "/r", "core": "c", "system": "S")"},
        {3, "}"},
        {2, "],"},
        {2, nesting > 0 ? R"("x": [)" : R"("x": 1,)"},
    };
    // Opens the arrays after the first, which the list above has already opened. With nesting 2
    // the lines are "x": [ at depth 2, [ at 3, 1 at 4, ] at 3 and ], at 2. With nesting 0 none of
    // these three steps adds a line and x is plainly 1.
    for (int depth = 1; depth < nesting; ++depth)
        lines.append({2 + depth, "["});
    if (nesting > 0)
        lines.append({2 + nesting, "1"});
    for (int depth = nesting; depth > 0; --depth)
        lines.append({1 + depth, depth == 1 ? "]," : "]"});
    // The record's number is its only varying part, so records that are lost, repeated or out of
    // order change the compared result.
    lines.append({2, R"("openCount": )" + QByteArray::number(n)});
    lines.append({1, "}"});

    QByteArray text;
    for (const auto& [depth, line] : lines) {
        // Four spaces for each depth, with a line break before each line but the first. In the
        // other two forms the pieces are joined as they are, which puts the whole record on one
        // line.
        if (form == Form::indented)
            text += (text.isEmpty() ? "" : "\n") + QByteArray(4 * depth, ' ');
        text += line;
    }
    return text;
}

// Records enough for a large document, with `middle` put between two records halfway and `end`
// after the last.
QByteArray largeDocument(Form form, const QByteArray& middle, const QByteArray& end, int nesting = 2)
{
    constexpr qsizetype kSize = 9 * 1024 * 1024;
    const QByteArray separator = form == Form::compact ? "," : ",\n";
    QByteArray text = form == Form::compact ? "[" : "[\n";
    bool halfway = false;
    // Stops at the first record that brings the text to kSize, so the document exceeds that size
    // by less than one record, before the end is added.
    for (int i = 0; text.size() < kSize; ++i) {
        if (i > 0)
            text += separator;
        // Runs once, after a separator and right before a record. A middle that is a whole element
        // must therefore bring its own trailing comma; a lone "," makes an empty element instead.
        if (!halfway && text.size() >= kSize / 2) {
            text += middle;
            halfway = true;
        }
        text += recordText(i, form, nesting);
    }
    // The closing bracket belongs to end, so passing an empty end leaves the array open.
    return text + end;
}

// A large document, made only in the case that reads it (a QByteArray, not a concatenation that
// would outlive the parts it refers to).
struct LargeDocument {
    const char* name;
    std::function<QByteArray()> make;
};

// GoogleTest finds this through argument-dependent lookup and prints the name for a failing
// parameter; without it the object would be shown as raw bytes.
void PrintTo(const LargeDocument& d, std::ostream* os)
{
    *os << d.name;
}

// Strips the outer brackets from a one-record list, leaving a bare record that can be put between
// others.
QByteArray recordOf(const QByteArray& minimalDocument)
{
    return minimalDocument.mid(1).chopped(1);
}

// The names become part of the test names, so they must be unique and made of letters and digits
// only.
const std::vector<LargeDocument> largeDocuments{
    {"Plain", []() -> QByteArray { return largeDocument(Form::recordLines, {}, "\n]\n"); }},
    {"BlankElementsBetweenLongRecords",
     []() -> QByteArray {
         // Records longer than a stretch, with blank elements between them that a cut may enclose.
         const QByteArray longRecord =
             recordOf(minimalWith(R"("note":")" + QByteArray(3 * 1024 * 1024, 'a') + "\""))
                 .replace('\n', ' ');
         // Three records of over 3 MiB each, separated by lines that hold only a comma. The line
         // breaks inside each record were replaced by spaces, so every record takes a single line.
         return "[\n" + longRecord + ",\n ,\n" + longRecord + ",\n ,\n" + longRecord + "\n]";
     }},
    {"TrailingComma", []() -> QByteArray { return largeDocument(Form::recordLines, {}, ",\n]"); }},
    {"TrailingBytes", []() -> QByteArray { return largeDocument(Form::recordLines, {}, "] x"); }},
    {"EmptyElement", []() -> QByteArray { return largeDocument(Form::recordLines, ",", "]"); }},
    {"BadRecord", []() -> QByteArray { return largeDocument(Form::recordLines, "{}, ", "]"); }},
    {"LoneSurrogateEscape",
     []() -> QByteArray {
         return largeDocument(Form::recordLines, recordOf(minimalWith(R"("note":"\ud800")")) + ",", "]");
     }},
    {"Unclosed", []() -> QByteArray { return largeDocument(Form::recordLines, {}, ""); }},
    {"ArrayClosedEarly",
     []() -> QByteArray {
         // Closes the list halfway and opens a second one after a comma. The records on both sides
         // are well formed, so a reader that takes a stretch without checking what encloses it
         // would miss the fault.
         return largeDocument(Form::recordLines, recordOf(minimalWith(R"("note":null)")) + "]\n,[", "]");
     }},
    {"Indented", []() -> QByteArray { return largeDocument(Form::indented, {}, "\n]\n"); }},
    {"IndentedNestedDeeperThanALine",
     []() -> QByteArray { return largeDocument(Form::indented, {}, "\n]", 12); }},
    {"IndentedBlankElement", []() -> QByteArray { return largeDocument(Form::indented, " \n ,", "\n]"); }},
    {"IndentedLineBreakInAString",
     []() -> QByteArray {
         // The string contains raw line breaks around "}, {", so its middle line looks like the
         // boundary between two records.
         return largeDocument(Form::indented, recordOf(minimalWith("\"note\":\"a\n}, {\n\"")) + ",", "\n]");
     }},
    {"IndentedTrailingNul",
     []() -> QByteArray { return largeDocument(Form::indented, {}, "\n]" + QByteArray(1, '\0')); }},
    {"OneLine", []() -> QByteArray { return largeDocument(Form::compact, {}, "]"); }},
    {"OneLineBadRecord", []() -> QByteArray { return largeDocument(Form::compact, "{},", "]"); }},
    {"OneLineNulBetweenRecords",
     []() -> QByteArray { return largeDocument(Form::compact, QByteArray(1, '\0'), "]"); }},
};

// One test per document: each takes one to three seconds of a core, and the whole table on a
// loaded machine would outlast the time one test is given.
class LargeGameListDocument : public ::testing::TestWithParam<LargeDocument> {};

} // namespace

// A large document is read in stretches side by side: cut only between whole records, it reads
// to the same games in the same order, and a fault near or inside any stretch still reads (or
// fails) as the tree decoder reads it, in each of its layouts.
TEST_P(LargeGameListDocument, ReadsAsTheTreeDecoderReadsIt)
{
    // The document is built here, inside the test that needs it, so the table itself holds no
    // large texts.
    const QByteArray text = GetParam().make();
    QString streamed;
    QString tree;
    const auto fromStream = GameListReader::read(text, &streamed);
    const auto fromTree = GameListReader::readWithTree(text, &tree);
    EXPECT_EQ(outcome(fromStream, streamed), outcome(fromTree, tree));
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // QJsonDocument gives a null document for text it cannot parse, and isArray() is then false. A
    // broken document and a top-level object therefore both expect no count.
    EXPECT_EQ(GameListReader::countElements(text),
              document.isArray() ? std::optional<qsizetype>(document.array().size()) : std::nullopt);
}

// The generator puts the document's name in place of the default index, so a failing layout can be
// recognised and run by name.
INSTANTIATE_TEST_SUITE_P(Layouts, LargeGameListDocument, ::testing::ValuesIn(largeDocuments),
                         [](const ::testing::TestParamInfo<LargeDocument>& info) {
                             return std::string(info.param.name);
                         });

TEST(GameListReader, ReadsEveryFieldOfAFullRecord)
{
    const auto games = GameListReader::read("[" + kFull + "]");
    ASSERT_TRUE(games);
    ASSERT_EQ(games->size(), 1);
    const Game& g = games->first();
    EXPECT_EQ(g.titoloOriginale, QStringLiteral("メタルスラッグ"));
    // The largest 64-bit value must arrive exactly; read as a double it would round up and out of
    // range.
    EXPECT_EQ(g.openCount, std::numeric_limits<qint64>::max());
    EXPECT_EQ(g.romSHA1s, (QStringList{"ab", "cd"}));
    ASSERT_TRUE(g.variants);
    ASSERT_EQ(g.variants->size(), 2);
    EXPECT_EQ(g.variants->at(0).label, QStringLiteral("CD"));
    // A null label is read as absent. This variant also has an unknown nested member, which must
    // be skipped without disturbing the fields around it.
    EXPECT_FALSE(g.variants->at(1).label);
    // Exact comparison is intended: the text 4.35 must give the same double as the literal.
    EXPECT_EQ(g.votoStelle, 4.35);
}

TEST(GameListReader, CountsTheTopLevelElementsOrRefusesWhatIsNoList)
{
    // Elements of any type count, and nested ones do not: two records, [1,[2]] and 3 make four. An
    // empty list gives 0, which differs from the empty optional returned for text that is not one
    // complete list, such as "[1,", "[1] x" or "{}".
    const struct {
        QByteArray text;
        std::optional<qsizetype> count;
    } cases[] = {
        {"[]", 0},
        {"[\n]\n", 0},
        {"[" + kFull + "," + kFull + ",[1,[2]],3]", 4},
        {R"(["\ud800"])", 1}, // refused by the streaming pass, taken by the tree decoder
        {"{}", std::nullopt},
        {"3", std::nullopt},
        {"[1,", std::nullopt},
        {"[1] x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameListReader::countElements(c.text), c.count) << c.text.toStdString();
}
