#include "library/LibraryFileLayout.h"
#include "library/LibraryJsonFile.h"
#include "library/LibrarySplice.h"
#include "library/RecordFingerprint.h"
#include "support/GameBuilder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>

namespace {

Game game(int n)
{
    return GameBuilder()
        .id(QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))))
        .titolo(QStringLiteral("Game %1").arg(n))
        .rom(QStringLiteral("/roms/%1.zip").arg(n))
        .descrizione(QStringLiteral("A game with \"quotes\", number %1.").arg(n));
}

QList<Game> games(int from, int to)
{
    QList<Game> list;
    for (int n = from; n < to; ++n)
        list.append(game(n));
    return list;
}

// A file the encoder wrote for `games`, and its layout.
struct Written {
    QByteArray bytes;
    LibraryFileLayout layout;
};

Written written(const QList<Game>& games)
{
    const auto text = LibraryJsonFile::encodeCheckedReadBack(games);
    LibraryFileIdentity file;
    file.size = text->size();
    auto layout = LibraryFileLayout::of(QStringLiteral("/Library.json"), file, *fingerprints(games),
                                        text->elementSizes());
    return {text->joined(), std::move(*layout)};
}

struct Spliced {
    std::optional<QByteArray> bytes;
    qsizetype taken = 0; // bytes read from the earlier file
};

// `after` written with the texts of the games `before` left unchanged taken from its file, as
// `read` gives them.
Spliced splice(
    const QList<Game>& before, const QList<Game>& after,
    const std::function<QByteArray(const QByteArray&, qint64, qint64)>& read =
        [](const QByteArray& file, qint64 offset, qint64 size) { return file.mid(offset, size); })
{
    const Written earlier = written(before);
    Spliced spliced;
    // The parts of a long list read side by side.
    std::atomic<qsizetype> taken = 0;
    const LibraryJsonFile::EarlierText text{earlier.layout.rangesOf(*fingerprints(after)),
                                            [&](qint64 offset, qint64 size, char* into) {
                                                taken += size;
                                                const QByteArray bytes = read(earlier.bytes, offset, size);
                                                std::memcpy(into, bytes.constData(), bytes.size());
                                                return qint64(bytes.size());
                                            }};
    QByteArray streamed;
    const auto encoded = LibraryJsonFile::encodeCheckedReadBack(
        after, nullptr, [&streamed](QByteArrayView piece) { streamed.append(piece); }, &text);
    spliced.taken = taken;
    if (encoded) {
        spliced.bytes = streamed;
        EXPECT_EQ(encoded->readBack(), after.size());
        EXPECT_EQ(encoded->elementSizes(), LibraryJsonFile::encodeCheckedReadBack(after)->elementSizes());
    }
    return spliced;
}

} // namespace

// Whatever changed, the text made from the earlier file's unchanged games is the text the encoder
// writes for the new list, and only what changed is encoded.
TEST(LibraryFileLayout, TakenTextsMakeTheSameFileAsAFullEncode)
{
    // Enough games for several parts of the encoder.
    const QList<Game> base = games(0, 700);
    const auto edited = [&base](const std::function<void(QList<Game>&)>& edit) {
        QList<Game> list = base;
        edit(list);
        return list;
    };
    const struct {
        const char* name;
        QList<Game> after;
    } cases[] = {
        {"unchanged", base},
        {"one changed", edited([](QList<Game>& l) { l[300].voto = 7; })},
        {"added first", edited([](QList<Game>& l) { l.prepend(game(9000)); })},
        {"added in the middle", edited([](QList<Game>& l) { l.insert(256, game(9000)); })},
        {"added last", edited([](QList<Game>& l) { l.append(game(9000)); })},
        {"removed", edited([](QList<Game>& l) { l.removeAt(255); })},
        {"removed first and last", edited([](QList<Game>& l) { l = l.mid(1, l.size() - 2); })},
        {"a run removed", edited([](QList<Game>& l) { l.remove(200, 10); })},
        {"many added apart", edited([](QList<Game>& l) {
             for (int n = 0; n < 100; ++n)
                 l.insert(n * 7, game(9000 + n));
         })},
        {"one moved far", edited([](QList<Game>& l) { l.move(5, 650); })},
        {"swapped", edited([](QList<Game>& l) { l.swapItemsAt(3, 600); })},
        {"reversed", edited([](QList<Game>& l) { std::reverse(l.begin(), l.end()); })},
        {"text grows", edited([](QList<Game>& l) { l[10].descrizione = QString(5000, QLatin1Char('g')); })},
        {"text shrinks", edited([](QList<Game>& l) { l[10].descrizione.reset(); })},
        {"every game changed", edited([](QList<Game>& l) {
             for (Game& g : l)
                 g.favorite = true;
         })},
        {"one game left", games(42, 43)},
        {"no game left", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Spliced spliced = splice(base, c.after);
        ASSERT_TRUE(spliced.bytes);
        EXPECT_EQ(*spliced.bytes, LibraryJsonFile::encode(c.after));
        // Every unchanged game's text is taken (with the joints between neighbours), no other.
        const auto sizes = LibraryJsonFile::encodeCheckedReadBack(c.after)->elementSizes();
        const auto earlier = *fingerprints(base);
        const auto prints = *fingerprints(c.after);
        qsizetype unchanged = 0;
        for (std::size_t i = 0; i < prints.size(); ++i) {
            if (std::find(earlier.begin(), earlier.end(), prints[i]) != earlier.end())
                unchanged += sizes[i];
        }
        EXPECT_GE(spliced.taken, unchanged);
        EXPECT_LE(spliced.taken, unchanged + 2 * c.after.size());
    }
    // From an empty file nothing is taken.
    EXPECT_EQ(splice({}, base).bytes, LibraryJsonFile::encode(base));
}

// A text that cannot be read, or is not a whole element where the layout puts it, is not taken:
// the write is refused, for the caller to encode the list anew.
TEST(LibraryFileLayout, TextsThatAreNotThereAreRefused)
{
    const QList<Game> before = games(0, 300);
    QList<Game> after = before;
    after[5].voto = 3;
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray&, qint64, qint64)> read;
    } cases[] = {
        {"unreadable", [](const QByteArray&, qint64, qint64) { return QByteArray(); }},
        {"short", [](const QByteArray& f, qint64 o, qint64 s) { return f.mid(o, s - 1); }},
        {"shifted", [](const QByteArray& f, qint64 o, qint64 s) { return f.mid(o + 1, s); }},
        {"another text", [](const QByteArray&, qint64, qint64 s) { return QByteArray(s, ' '); }},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(splice(before, after, c.read).bytes) << c.name;
}

// A list made from the file's by a splice gets the prints a full pass over it gives: the kept
// games' from the layout, the inserted ones as given. Places that do not fit the file's list give
// none.
TEST(LibraryFileLayout, PrintsAfterASpliceAreThoseOfTheListMade)
{
    const QList<Game> before = games(0, 6);
    const Written earlier = written(before);
    const struct {
        const char* name;
        QList<qsizetype> dropped;
        QList<int> inserted; // game numbers
        QList<qsizetype> at;
        bool fits;
    } cases[] = {
        {"nothing", {}, {}, {}, true},
        {"one in at the front", {}, {10}, {0}, true},
        {"one in at the end", {}, {10}, {6}, true},
        {"one out in the middle", {2}, {}, {}, true},
        {"the first and last out", {0, 5}, {}, {}, true},
        {"out and in at the same place", {3}, {10}, {3}, true},
        {"several in among several out", {1, 4}, {10, 11, 12}, {0, 2, 6}, true},
        {"every game out", {0, 1, 2, 3, 4, 5}, {10}, {0}, true},
        {"dropped past the end", {6}, {}, {}, false},
        {"dropped twice", {2, 2}, {}, {}, false},
        {"dropped out of order", {3, 1}, {}, {}, false},
        {"inserted past the end", {}, {10}, {7}, false},
        {"inserted out of order", {}, {10, 11}, {2, 1}, false},
        {"fewer places than prints", {}, {10, 11}, {1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibrarySplice splice{c.dropped, {}, c.at};
        for (const int n : c.inserted)
            splice.inserted.append(game(n));
        const auto prints =
            earlier.layout.printsAfterSplice(splice.dropped, splice.at, *fingerprints(splice.inserted));
        ASSERT_EQ(prints.has_value(), c.fits);
        if (c.fits) {
            EXPECT_EQ(*prints, *fingerprints(splice.appliedTo(before)));
        }
    }
}

// The layout kept between starts reads back as it was, and only whole and for its own file.
TEST(LibraryFileLayout, StoredLayoutReadsBackWholeOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache/Library.layout"));
    const QList<Game> list = games(0, 50);
    const auto text = LibraryJsonFile::encodeCheckedReadBack(list);
    LibraryFileIdentity file{1, 2, text->size(), 3, 4, 5, 6};
    const auto layout =
        LibraryFileLayout::of(QStringLiteral("/L.json"), file, *fingerprints(list), text->elementSizes());
    ASSERT_TRUE(layout);
    EXPECT_FALSE(LibraryFileLayout::of(QStringLiteral("/L.json"), LibraryFileIdentity{1, 2, text->size() + 1},
                                       *fingerprints(list), text->elementSizes()))
        << "lengths that do not add up to the file";
    ASSERT_TRUE(layout->write(path));

    const auto stored = LibraryFileLayout::read(path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->libraryPath(), QStringLiteral("/L.json"));
    EXPECT_EQ(stored->count(), 50);
    EXPECT_EQ(stored->rangesOf(*fingerprints(list)).back().offset,
              layout->rangesOf(*fingerprints(list)).back().offset);
    // The status time is not the content's: a second name for the file changes it.
    LibraryFileIdentity linked = file;
    linked.changedSeconds = 99;
    EXPECT_TRUE(stored->describes(QStringLiteral("/L.json"), linked));
    EXPECT_FALSE(stored->describes(QStringLiteral("/M.json"), file));
    LibraryFileIdentity modified = file;
    modified.modifiedNanoseconds += 1;
    EXPECT_FALSE(stored->describes(QStringLiteral("/L.json"), modified));
    LibraryFileIdentity replaced = file;
    replaced.inode += 1;
    EXPECT_FALSE(stored->describes(QStringLiteral("/L.json"), replaced));
    EXPECT_FALSE(stored->describes(QStringLiteral("/L.json"), std::nullopt));

    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    in.close();
    for (const QByteArray& damaged :
         {bytes.chopped(1), QByteArray(bytes).replace(40, 1, "\x7f"), QByteArray()}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(damaged);
        out.close();
        EXPECT_FALSE(LibraryFileLayout::read(path));
    }
    EXPECT_FALSE(LibraryFileLayout::read(dir.filePath(QStringLiteral("missing"))));
}
