/*
 * Keeps, for one exact state of the library file, each game's print with the place and length of
 * its text, so that the text of unchanged games can be found there again. The offsets are worked
 * out from the text lengths, which must add up to the file's size. Games are then found by print,
 * or the prints of a spliced list are derived from the old ones. The stored form leaves out the
 * offsets and the status-change time; reading it ends in of(), so a stored layout passes the same
 * tests as a new one.
 */
#include "library/LibraryFileLayout.h"

#include "library/GameFields.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// The stored form: [magic: u32][version: u32][fields: u32][path length: u32][path: UTF-8]
// [device: u64][inode: u64][size: i64][modified seconds: i64][modified nanoseconds: i64]
// [count: u32], then per game [id: 16][digest: 16][text length: i32], then [CRC-32 of all before:
// u32]. Numbers are in the machine's own byte order: the file never leaves it.

namespace {

constexpr quint32 kMagic = 0x59414C5A;
// Raised whenever the stored form or the text of a game changes.
constexpr quint32 kFormatVersion = 1;
constexpr qint64 kOpening = 2; // "[\n"
constexpr qint64 kJoint = 2;   // ",\n"
constexpr qint64 kClosing = 3; // "\n]\n"
// No game's text is shorter than its braces on lines of their own.
constexpr qint32 kShortestText = 12;
// 36 bytes for one game in the stored form; read() also bounds the game count with it.
constexpr qsizetype kRecordSize = 16 + 16 + 4;

// The first 64 bits of a print's digest: a match is confirmed on the whole print.
quint64 keyOf(const RecordFingerprint& print)
{
    quint64 key = 0;
    std::memcpy(&key, print.digest.data(), sizeof key);
    return key;
}

// Stored with the layout: read() refuses one made under another number of fields.
quint32 fieldCount()
{
    return quint32(GameFields::all().size());
}

quint32 checksum(const char* data, qsizetype size)
{
    return quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data), uInt(size)));
}

template <typename T> void put(QByteArray& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads the stored form front to back; any read past its end fails it.
class Reader {
  public:
    // Holds a view only: the bytes must outlive the reader and the views take() returns.
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    template <typename T> bool get(T& value)
    {
        if (m_bytes.size() - m_at < qsizetype(sizeof value))
            return false;
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += qsizetype(sizeof value);
        return true;
    }
    std::optional<QByteArrayView> take(qsizetype size)
    {
        // The size may come from the file, so it is compared with what is left instead of being
        // added to m_at, which could overflow. A failed take moves nothing.
        if (size < 0 || m_bytes.size() - m_at < size)
            return std::nullopt;
        const QByteArrayView taken = m_bytes.sliced(m_at, size);
        m_at += size;
        return taken;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

  private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

} // namespace

// Prints and sizes belong together by index. A layout returned from here has as many offsets as
// prints and sizes, which lets the other methods use one place for all three.
std::optional<LibraryFileLayout> LibraryFileLayout::of(QString libraryPath, const LibraryFileIdentity& file,
                                                       std::vector<RecordFingerprint> prints,
                                                       const std::vector<qint32>& sizes)
{
    if (prints.size() != sizes.size())
        return std::nullopt;
    LibraryFileLayout layout;
    layout.m_offsets.reserve(sizes.size());
    qint64 at = kOpening;
    for (const qint32 size : sizes) {
        if (size < kShortestText)
            return std::nullopt;
        layout.m_offsets.push_back(at);
        at += size + kJoint;
    }
    // The loop adds a joint after the last text too, so it is taken off again. Sizes 20 and 30
    // give the offsets 2 and 24 and leave `at` at 56, so the total is 56 - 2 + 3 = 57. An empty
    // list counts as 4 bytes.
    const qint64 total = sizes.empty() ? kOpening + kJoint : at - kJoint + kClosing;
    if (total != file.size)
        return std::nullopt;
    layout.m_libraryPath = std::move(libraryPath);
    layout.m_file = file;
    layout.m_prints = std::move(prints);
    layout.m_sizes = sizes;
    return layout;
}

QString LibraryFileLayout::defaultPath()
{
    return AppPaths::cacheFolder() + QStringLiteral("/Library.layout");
}

// The status-change time is left out because the stored form lacks it: after read() it is zero,
// and comparing whole identities would turn every stored layout down. A change of permissions
// alone therefore still matches.
bool LibraryFileLayout::describes(const QString& libraryPath,
                                  const std::optional<LibraryFileIdentity>& now) const
{
    return now && libraryPath == m_libraryPath && now->device == m_file.device &&
           now->inode == m_file.inode && now->size == m_file.size &&
           now->modifiedSeconds == m_file.modifiedSeconds &&
           now->modifiedNanoseconds == m_file.modifiedNanoseconds;
}

// Gives one range for each print, in the order of `prints`; a print not found keeps a default
// range.
std::vector<LibraryJsonFile::EarlierText::Range>
LibraryFileLayout::rangesOf(const std::vector<RecordFingerprint>& prints) const
{
    // Most games follow the one before them as they did in the file, or come a few places on
    // when games before them left: those places are tried first. The few games not there (those
    // of a small edit) are looked up at the end in one pass over the file's prints; past that
    // many, every game not there is looked up in an index of the whole file.
    constexpr qsizetype kLookAhead = 4;
    constexpr std::size_t kFewMissed = 64;
    std::vector<LibraryJsonFile::EarlierText::Range> ranges(prints.size());
    const auto take = [&](std::size_t i, qsizetype at) {
        ranges[i] = {m_offsets[std::size_t(at)], m_sizes[std::size_t(at)]};
    };
    QHash<quint64, qsizetype> places;
    const auto lookUp = [&](const RecordFingerprint& print) -> qsizetype {
        // Built at the first look-up and kept for later ones. Of places with the same key the last
        // one stays, and the whole print is compared afterwards, so a shared key can give no match
        // but not a wrong one.
        if (places.isEmpty()) {
            places.reserve(count());
            for (std::size_t k = 0; k < m_prints.size(); ++k)
                places.insert(keyOf(m_prints[k]), qsizetype(k));
        }
        const qsizetype found = places.value(keyOf(print), -1);
        return found >= 0 && m_prints[std::size_t(found)] == print ? found : -1;
    };
    std::vector<std::size_t> missed;
    qsizetype next = 0;
    for (std::size_t i = 0; i < prints.size(); ++i) {
        qsizetype at = -1;
        // With A B C D in the file and A C D in the list, `next` is 1 after A; C is found at 2
        // after a look at B, and D is then the first place tried.
        for (qsizetype k = next; k < std::min(next + kLookAhead, count()) && at < 0; ++k)
            if (m_prints[std::size_t(k)] == prints[i])
                at = k;
        // Setting a game aside leaves `next` where it was, so an inserted game costs at most four
        // comparisons and the games after it are still found in step.
        if (at < 0 && missed.size() < kFewMissed) {
            missed.push_back(i);
            continue;
        }
        if (at < 0)
            at = lookUp(prints[i]);
        if (at < 0)
            continue;
        take(i, at);
        next = at + 1;
    }
    // At 64 games set aside the index serves them too, even if no later game needed it; up to 63
    // take the single pass below.
    if (missed.size() >= kFewMissed) {
        for (const std::size_t i : missed)
            if (const qsizetype at = lookUp(prints[i]); at >= 0)
                take(i, at);
        return ranges;
    }
    // A multi-hash, since several games of the list may share a key or even a whole print: one
    // place in the file can serve them all.
    QMultiHash<quint64, std::size_t> wanted;
    wanted.reserve(qsizetype(missed.size()));
    for (const std::size_t i : missed)
        wanted.insert(keyOf(prints[i]), i);
    for (std::size_t k = 0; k < m_prints.size() && !wanted.isEmpty(); ++k) {
        for (auto it = wanted.find(keyOf(m_prints[k]));
             it != wanted.end() && it.key() == keyOf(m_prints[k]);) {
            if (m_prints[k] == prints[*it]) {
                take(*it, qsizetype(k));
                // erase() already gives the next entry, so only the other branch steps on.
                it = wanted.erase(it);
            } else {
                ++it;
            }
        }
    }
    return ranges;
}

// `dropped` holds places in the old list, `at` places in the new one, and `fresh` the prints for
// `at` in the same order. Both lists must ascend without repeats, since the walk below passes each
// just once.
std::optional<std::vector<RecordFingerprint>>
LibraryFileLayout::printsAfterSplice(const QList<qsizetype>& dropped, const QList<qsizetype>& at,
                                     const std::vector<RecordFingerprint>& fresh) const
{
    const qsizetype total = count() - dropped.size() + at.size();
    const auto ascendingWithin = [](const QList<qsizetype>& places, qsizetype size) {
        for (qsizetype i = 0; i < places.size(); ++i)
            if (places[i] < 0 || places[i] >= size || (i > 0 && places[i] <= places[i - 1]))
                return false;
        return true;
    };
    if (qsizetype(fresh.size()) != at.size() || !ascendingWithin(dropped, count()) ||
        !ascendingWithin(at, total))
        return std::nullopt;
    std::vector<RecordFingerprint> prints;
    prints.reserve(std::size_t(total));
    // `place` walks the new list and `from` the old one. Old A B C D E with dropped {1, 2}, at {0}
    // and fresh X gives X A D E. The checks above keep `from` inside the old list, as the places
    // not inserted are exactly as many as the games kept.
    for (qsizetype place = 0, from = 0, i = 0, d = 0; place < total; ++place) {
        if (i < at.size() && at[i] == place) {
            prints.push_back(fresh[std::size_t(i++)]);
            continue;
        }
        for (; d < dropped.size() && dropped[d] == from; ++d)
            ++from;
        prints.push_back(m_prints[std::size_t(from++)]);
    }
    return prints;
}

bool LibraryFileLayout::write(const QString& path) const
{
    QByteArray out;
    const QByteArray name = m_libraryPath.toUtf8();
    out.reserve(64 + name.size() + count() * kRecordSize);
    put(out, kMagic);
    put(out, kFormatVersion);
    put(out, fieldCount());
    put(out, quint32(name.size()));
    out.append(name);
    put(out, quint64(m_file.device));
    put(out, quint64(m_file.inode));
    put(out, qint64(m_file.size));
    put(out, qint64(m_file.modifiedSeconds));
    put(out, qint64(m_file.modifiedNanoseconds));
    put(out, quint32(count()));
    for (std::size_t i = 0; i < m_prints.size(); ++i) {
        out.append(m_prints[i].id.toRfc4122());
        out.append(reinterpret_cast<const char*>(m_prints[i].digest.data()),
                   qsizetype(m_prints[i].digest.size()));
        put(out, m_sizes[i]);
    }
    // Taken before it is appended, so it covers everything but itself, as read() expects.
    put(out, checksum(out.constData(), out.size()));

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // Made in the target's own folder, because a rename cannot cross file systems. The rename
    // swaps the file in one step, so a reader finds the old layout or the new one, not a part of
    // either.
    QTemporaryFile temporary(folder + QStringLiteral("/.Library.layout.XXXXXX"));
    if (!temporary.open() || temporary.write(out) != out.size() || !temporary.flush())
        return false;
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        return false;
    // Up to here a failing return leaves the temporary file for its destructor to remove; after
    // the rename its old name is no longer ours to delete.
    temporary.setAutoRemove(false);
    return true;
}

std::optional<LibraryFileLayout> LibraryFileLayout::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < qsizetype(sizeof(quint32)))
        return std::nullopt;
    // The checksum is compared before any field is read, so a cut or damaged file ends here.
    const qsizetype body = bytes.size() - qsizetype(sizeof(quint32));
    quint32 stored = 0;
    std::memcpy(&stored, bytes.constData() + body, sizeof stored);
    if (stored != checksum(bytes.constData(), body))
        return std::nullopt;

    Reader in(QByteArrayView(bytes).first(body));
    quint32 magic = 0, version = 0, fields = 0, nameSize = 0, games = 0;
    quint64 device = 0, inode = 0;
    qint64 size = 0, seconds = 0, nanoseconds = 0;
    if (!in.get(magic) || magic != kMagic || !in.get(version) || version != kFormatVersion ||
        !in.get(fields) || fields != fieldCount() || !in.get(nameSize))
        return std::nullopt;
    const auto name = in.take(qsizetype(nameSize));
    // The count is held against the body's length before the vectors are sized: a body of 3600
    // bytes allows at most 100 games, so a wrong count cannot ask for a huge allocation.
    if (!name || !in.get(device) || !in.get(inode) || !in.get(size) || !in.get(seconds) ||
        !in.get(nanoseconds) || !in.get(games) || qsizetype(games) > body / kRecordSize)
        return std::nullopt;
    std::vector<RecordFingerprint> prints(games);
    std::vector<qint32> sizes(games);
    for (quint32 i = 0; i < games; ++i) {
        const auto id = in.take(16);
        const auto digest = in.take(16);
        if (!id || !digest || !in.get(sizes[i]))
            return std::nullopt;
        prints[i].id = QUuid::fromRfc4122(*id);
        std::memcpy(prints[i].digest.data(), digest->data(), prints[i].digest.size());
    }
    // Bytes left over mean that the count does not fit the content.
    if (!in.atEnd())
        return std::nullopt;
    LibraryFileIdentity identity;
    identity.device = dev_t(device);
    identity.inode = ino_t(inode);
    identity.size = off_t(size);
    identity.modifiedSeconds = seconds;
    identity.modifiedNanoseconds = long(nanoseconds);
    // Rebuilds the offsets and turns the layout down when the lengths do not add up to the stored
    // file size.
    return of(QString::fromUtf8(*name), identity, std::move(prints), sizes);
}
