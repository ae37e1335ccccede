/*
 * Tests favorites operations and the store as values, without files: how a sequence of set and
 * union operations changes the set of keys, and how both types turn into JSON and back. Most cases
 * sit in tables run by a loop, whose checks print the case's name or text on failure.
 */
#include "sync/FavoritesOperation.h"
#include "sync/SyncJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

FavoritesOperation set(const QString& key, bool flag)
{
    return {FavoritesOperation::Set{key, flag}};
}
FavoritesOperation unite(const QStringList& keys)
{
    return {FavoritesOperation::Union{keys}};
}

} // namespace

// Operations apply in order, and a later one overrides an earlier one on the same key. In "unmark
// after union removes", the union gives {k, m} and the unmark of k leaves {m}.
TEST(FavoritesOperationApply, LastOperationNamingAKeyDecides)
{
    struct Case {
        const char* name;
        QSet<QString> start;
        QList<FavoritesOperation> ops;
        QSet<QString> result;
    };
    const std::vector<Case> cases{
        {"unmark a key that is not there", {"a"}, {set("b", false)}, {"a"}},
        {"mark a key already there", {"a"}, {set("a", true)}, {"a"}},
        {"mark then unmark", {}, {set("k", true), set("k", false)}, {}},
        {"unmark then mark", {}, {set("k", false), set("k", true)}, {"k"}},
        {"union after unmark adds back", {"k"}, {set("k", false), unite({"k", "m"})}, {"k", "m"}},
        {"unmark after union removes", {}, {unite({"k", "m"}), set("k", false)}, {"m"}},
        {"empty union", {"a"}, {unite({})}, {"a"}},
        {"union of present keys", {"a", "b"}, {unite({"b", "a"})}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        FavoritesStore store{c.start};
        for (const auto& op : c.ops)
            op.apply(store);
        const FavoritesStore once = store;
        for (const auto& op : c.ops) // applying again to its own result changes nothing
            op.apply(store);
        EXPECT_EQ(once.favorites, c.result) << c.name;
        // Compares whole stores, not just the favorites, so a change to anything else the store
        // compares would fail too.
        EXPECT_EQ(store, once) << c.name;
    }
}

TEST(FavoritesCodec, DocumentIsASetAndRequiresItsMember)
{
    QString error;
    // The repeated "b" collapses into one entry, and the unknown member "x" is ignored and does
    // not come back in the output, where the keys are sorted.
    const auto store = FavoritesStore::fromJson(
        QJsonDocument::fromJson(R"({"favorites":["b","a","b"],"x":1})").object(), &error);
    ASSERT_TRUE(store) << error.toStdString();
    EXPECT_EQ(store->favorites, (QSet<QString>{"a", "b"}));
    EXPECT_EQ(SyncJson::compact(store->toJson()), QByteArray(R"({"favorites":["a","b"]})"));

    EXPECT_FALSE(FavoritesStore::fromJson(QJsonDocument::fromJson("{}").object(), &error));
    EXPECT_EQ(error, QStringLiteral("key not found: \"favorites\""));
}

TEST(FavoritesCodec, Operations)
{
    for (const FavoritesOperation& op : {set("snes|zelda", true), set("k", false), unite({"b", "a"})}) {
        QString error;
        const auto back = FavoritesOperation::fromJson(op.toJson(), &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(*back, op);
    }
    EXPECT_EQ(SyncJson::compact(set("k", true).toJson()),
              QByteArray(R"({"set":{"isFavorite":true,"key":"k"}})"));

    // An unknown member beside "set" is accepted, but "set" and "union" together, neither of them,
    // a missing member or a wrong type is refused.
    struct Case {
        const char* text;
        bool ok;
    };
    const std::vector<Case> cases{
        {R"({"set":{"key":"k","isFavorite":false},"other":0})", true},
        {R"({"set":{"key":"k","isFavorite":true},"union":{"keys":[]}})", false},
        {R"({"neither":{}})", false},
        {R"({"set":{"key":"k"}})", false},
        {R"({"set":{"key":"k","isFavorite":"yes"}})", false},
        {R"({"union":{"keys":[1]}})", false},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(FavoritesOperation::fromJson(QJsonDocument::fromJson(c.text).object(), &error).has_value(),
                  c.ok)
            << c.text;
    }
    QString error;
    // Both inner objects are empty as well, yet the error is about the count: that is checked
    // before the contents are read.
    FavoritesOperation::fromJson(QJsonDocument::fromJson(R"({"set":{},"union":{}})").object(), &error);
    EXPECT_EQ(error, QStringLiteral("Invalid number of keys found, expected one."));
}
