/*
 * Holds the streaming reader of versioned metadata files to what the QJsonDocument-based decoder
 * reads. Shipped files must be taken by the streaming pass and yield the same version and entries
 * as the tree. The hand-written cases also state whether the pass takes an input at all; when it
 * does, the result goes through the same comparison. An empty optional from readVersioned is
 * therefore an expected outcome in many cases, and some of those inputs, such as the flat shape,
 * are well-formed JSON.
 */
#include "scanning/MetadataFileReader.h"
#include "scanning/MetadataCatalog.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// What the tree decoder makes of the file in the versioned shape.
std::optional<MetadataFile> treeDecoded(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // A top-level array is passed on as a value too, so the decoder judges the shape, not this
    // helper.
    return MetadataFile::fromJson(document.isObject() ? QJsonValue(document.object())
                                                      : QJsonValue(document.array()));
}

// Equal sizes plus a walk over the tree's keys prove the key sets equal: with the same count and
// no tree key missing, the streamed side has no room for an extra one. The assertions leave only
// this function, so a caller looping over files goes on to the next.
void expectSameFile(const MetadataFile& streamed, const MetadataFile& tree, const std::string& what)
{
    EXPECT_EQ(streamed.version, tree.version) << what;
    ASSERT_EQ(streamed.games.size(), tree.games.size()) << what;
    for (auto it = tree.games.constBegin(); it != tree.games.constEnd(); ++it) {
        // A missing key yields a default ref, which the assertion stops before it is dereferenced.
        const CatalogueEntryRef entry = streamed.games.value(it.key());
        ASSERT_TRUE(entry) << what << ": " << it.key().toStdString();
        EXPECT_TRUE(entry->metadata() == (*it)->metadata()) << what << ": " << it.key().toStdString();
    }
}

struct ReaderCase {
    const char* name;
    // Holds raw bytes, which may be invalid UTF-8. Built from a literal alone it would end at the
    // first NUL, so nulByte passes its length: 29 characters of JSON plus the NUL make 30.
    QByteArray data;
    bool streamed; // false: left to the tree decoder
};

class MetadataFileReaderCases : public ::testing::TestWithParam<ReaderCase> {};

} // namespace

TEST(MetadataFileReader, EveryShippedFileStreamsToWhatTheTreeDecoderReads)
{
    for (const QString& name : MetadataCatalog::catalogFileNames()) {
        QFile file(QStringLiteral(":/Metadata/%1.json").arg(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = file.readAll();
        const auto streamed = MetadataFileReader::readVersioned(data);
        const auto tree = treeDecoded(data);
        // Checked before the streamed result, so a file that neither decoder reads is reported
        // here, and a failure on the next line means that only the streaming pass refused it.
        ASSERT_TRUE(tree) << name.toStdString();
        ASSERT_TRUE(streamed) << name.toStdString();
        expectSameFile(*streamed, *tree, name.toStdString());
    }
}

// A file the streaming pass takes reads to the same entries as through the tree; anything else is
// left to the tree decoder, which then decides.
TEST_P(MetadataFileReaderCases, SameEntriesOrLeftToTheTree)
{
    const ReaderCase& c = GetParam();
    const auto streamed = MetadataFileReader::readVersioned(c.data);
    // Not an assertion: if a file meant to be refused is streamed after all, the comparison below
    // still runs and shows how its entries differ.
    EXPECT_EQ(streamed.has_value(), c.streamed);
    if (!streamed)
        return;
    // The streaming pass must not be more lenient than the tree: whatever it takes has to decode
    // here as well.
    const auto tree = treeDecoded(c.data);
    ASSERT_TRUE(tree);
    expectSameFile(*streamed, *tree, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MetadataFileReaderCases,
    ::testing::Values(
        ReaderCase{"plain",
                   R"({"version": "3", "meta": {"deep": [1, {"x": null}], "n": 1.5}, "games": {
                   "mslug": {"title": "Metal Slug", "year": 1996, "rating": null, "extra": [1, {"y": 2.5}],
                              "publisher": "SNK", "famitsuScore": 9223372036854775807},
                   "kof94": {"publisher": "SNK", "developer": "SNK", "description": ""}, "empty": {}}})",
                   true},
        ReaderCase{
            "escapesAndUnicode",
            "{\"games\": {\"caf\\u00e9\": {\"ti\\u0074le\": \"Caf\\u00e9 \\ud83c\\udfae \\\"q\\\" \\/\","
            " \"originalTitle\": \"\xe3\x83\xa1\xe3\x82\xbf\xe3\x83\xab\", \"genre\": \"a\\u0000b\"}},"
            " \"version\": \"1\"}",
            true},
        ReaderCase{"emptyGames", R"({"version": "1", "games": {}})", true},
        ReaderCase{"noncharacters",
                   "{\"version\": \"1\", \"games\": {\"a\": {\"title\": \"\\uffff \xef\xbf\xbf\"}}}", true},
        ReaderCase{"loneHighSurrogate", R"({"version": "1", "games": {"a": {"title": "\ud800"}}})", false},
        ReaderCase{"loneLowSurrogateInKey", R"({"version": "1", "games": {"\udc00": {}}})", false},
        ReaderCase{"loneSurrogateInSkippedValue", R"({"version": "1", "x": ["\ud800"], "games": {}})", false},
        ReaderCase{"invalidUtf8", "{\"version\": \"1\", \"games\": {\"a\": {\"title\": \"\xff\"}}}", false},
        ReaderCase{"byteOrderMark", "\xef\xbb\xbf{\"version\": \"1\", \"games\": {}}", false},
        ReaderCase{"nulByte", QByteArray("{\"version\": \"1\", \"games\": {}}\0", 30), false},
        ReaderCase{"trailingBytes", R"({"version": "1", "games": {}} x)", false},
        ReaderCase{"duplicateEntry", R"({"version": "1", "games": {"a": {"year": 1}, "a": {"year": 2}}})",
                   false},
        ReaderCase{"duplicateField", R"({"version": "1", "games": {"a": {"title": null, "title": "b"}}})",
                   false},
        ReaderCase{"duplicateVersion", R"({"version": "1", "version": "2", "games": {}})", false},
        ReaderCase{"fractionalYear", R"({"version": "1", "games": {"a": {"year": 1993.0}}})", false},
        ReaderCase{"exponentYear", R"({"version": "1", "games": {"a": {"year": 1e3}}})", false},
        ReaderCase{"beyond64Bits", R"({"version": "1", "games": {"a": {"year": 9223372036854775808}}})",
                   false},
        ReaderCase{"minimum64Bits", R"({"version": "1", "games": {"a": {"year": -9223372036854775808}}})",
                   false},
        ReaderCase{"textAsNumber", R"({"version": "1", "games": {"a": {"title": 3}}})", false},
        ReaderCase{"numberAsText", R"({"version": "1", "games": {"a": {"year": "1996"}}})", false},
        ReaderCase{"boolField", R"({"version": "1", "games": {"a": {"rating": true}}})", false},
        ReaderCase{"objectField", R"({"version": "1", "games": {"a": {"genre": {"name": "x"}}}})", false},
        ReaderCase{"nullEntry", R"({"version": "1", "games": {"a": null}})", false},
        ReaderCase{"arrayEntry", R"({"version": "1", "games": {"a": []}})", false},
        ReaderCase{"versionAsNumber", R"({"version": 1, "games": {}})", false},
        ReaderCase{"flatShape", R"({"mslug": {"title": "Metal Slug"}})", false},
        ReaderCase{"gamesAsArray", R"({"version": "1", "games": []})", false},
        ReaderCase{"topLevelArray", R"([{"version": "1", "games": {}}])", false},
        ReaderCase{"deepSkippedValue",
                   R"({"version": "1", "games": {}, "x": )" + QByteArray(600, '[') + QByteArray(600, ']') +
                       "}",
                   false}),
    [](const auto& info) { return std::string(info.param.name); });
