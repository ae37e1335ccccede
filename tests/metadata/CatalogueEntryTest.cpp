/*
 * Parses metadata from JSON, stores it in a CatalogueEntry and checks that the same metadata comes
 * back, first as a whole and then text by text through member pointers.
 */
#include "scanning/CatalogueEntry.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

// An entry keeps exactly the fields it was given, however few or many, and finds each text.
TEST(CatalogueEntry, KeepsEveryFieldItWasGiven)
{
    // The rows go from no field to all of them, with a negative score, the largest qint64 as a
    // year and text outside ASCII.
    const char* const entries[] = {
        R"({})",
        R"({"title": "Metal Slug", "originalTitle": "Metal Slug: Super Vehicle-001",
            "releaseDate": "1996-04-19", "genre": "Run and gun", "theme": "War", "origin": "Japan",
            "development": "Nazca", "publisher": "SNK", "gameModes": "1-2 players", "description": "",
            "rating": 9, "developer": "Nazca Corporation", "year": 1996, "famitsuScore": -32,
            "image": "cover.png", "video": "clip.mp4", "canonicalTitle": "metal slug", "schemaVersion": "2"})",
        R"({"schemaVersion": "1", "famitsuScore": 0})",
        R"({"originalTitle": "メタルスラッグ", "year": 9223372036854775807, "video": "v"})",
        R"({"rating": 1, "canonicalTitle": "c"})",
    };
    for (const char* json : entries) {
        const auto metadata = GameMetadata::fromJson(QJsonDocument::fromJson(json).object());
        ASSERT_TRUE(metadata) << json;
        const CatalogueEntry entry(*metadata);
        EXPECT_TRUE(entry.metadata() == *metadata) << json;
        for (const GameMetadata::JsonField& field : GameMetadata::jsonFields()) {
            // Numeric fields have no text member and are covered by the whole comparison above.
            if (!field.text)
                continue;
            // A null pointer means that the field is absent. The empty description in the second
            // row is present, so it must give a pointer to an empty string.
            const QString* text = entry.text(field.text);
            const std::optional<QString>& expected = (*metadata).*field.text;
            EXPECT_EQ(text != nullptr, expected.has_value()) << json << " " << field.key;
            if (text && expected) {
                EXPECT_EQ(*text, *expected) << json << " " << field.key;
            }
        }
    }
}
