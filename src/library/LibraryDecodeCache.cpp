#include "library/LibraryDecodeCache.h"

#include "core/GameListReader.h"
#include "core/ReferenceDate.h"
#include "library/GameFields.h"
#include "platform/AppPaths.h"
#include "platform/MemoryTuning.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// The file: frames of [payload length: u32][CRC-32 of the payload: u32][payload]. The first
// frame's payload is the header, each further one a block of games: [count: u32][records]. Numbers
// are in the machine's own byte order (the cache never leaves it), texts are [length: u32][UTF-8].

namespace {

constexpr quint32 kMagic = 0x43445A5A;
// Raised whenever the records below change.
constexpr quint32 kFormatVersion = 1;
constexpr qsizetype kGamesPerBlock = 1024;
constexpr qsizetype kFrameSize = 8;
constexpr quint32 kLargestHeader = 1u << 16;
// No record is shorter: its id alone takes this much.
constexpr qsizetype kShortestRecord = 16;

// What the records' layout follows beside the version: a field added to a game changes it, so a
// cache of the older layout is not read as the newer one even when the version was not raised.
quint32 fieldCount()
{
    static const quint32 count = quint32(GameFields::all().size());
    return count;
}

quint32 checksum(const char* data, qsizetype size)
{
    return quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data), uInt(size)));
}

class Encoder {
  public:
    explicit Encoder(QByteArray& out) : m_out(out) {}

    template <typename T> void number(T value)
    {
        static_assert(std::is_arithmetic_v<T>);
        m_out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void put(bool value) { number(quint8(value)); }
    void put(qint64 value) { number(value); }
    void put(double value) { number(value); }
    void put(const QString& text)
    {
        // The UTF-8 goes straight into the block, its length in front once known.
        const qsizetype at = m_out.size();
        m_out.resize(at + 4 + m_utf8.requiredSpace(text.size()));
        char* begin = m_out.data() + at + 4;
        char* end = m_utf8.appendToBuffer(begin, text);
        const quint32 length = quint32(end - begin);
        std::memcpy(m_out.data() + at, &length, 4);
        m_out.resize(at + 4 + length);
    }
    void put(const QUuid& id) { m_out.append(id.toRfc4122()); }
    // As the library file holds it: seconds since its reference date.
    void put(const QDateTime& date) { number(ReferenceDate::toSeconds(date)); }
    void put(const QStringList& list)
    {
        number(quint32(list.size()));
        for (const QString& text : list)
            put(text);
    }
    void put(const GameVariant& v)
    {
        put(v.id);
        put(v.label);
        put(v.rom);
        put(v.core);
        put(v.system);
    }
    void put(const QList<GameVariant>& list)
    {
        number(quint32(list.size()));
        for (const GameVariant& v : list)
            put(v);
    }
    template <typename T> void put(const std::optional<T>& value)
    {
        put(value.has_value());
        if (value)
            put(*value);
    }

    void put(const Game& g)
    {
        put(g.id);
        put(g.titolo);
        put(g.anno);
        put(g.sviluppatore);
        put(g.voto);
        put(g.votoStelle);
        put(g.famitsuScore);
        put(g.votoFamitsu);
        put(g.descrizione);
        put(g.immagine);
        put(g.video);
        put(g.rom);
        put(g.core);
        put(g.system);
        put(g.romSHA1);
        put(g.romSHA1s);
        put(g.canonicalTitle);
        put(g.variants);
        put(g.titoloOriginale);
        put(g.dataPubblicazione);
        put(g.genere);
        put(g.tema);
        put(g.origine);
        put(g.sviluppo);
        put(g.pubblicazione);
        put(g.modalita);
        put(g.completato);
        put(g.lastOpened);
        put(g.openCount);
        put(g.totalPlayTimeSeconds);
        put(g.favorite);
        put(g.userEdited);
        put(g.source);
        put(g.note);
    }

  private:
    QByteArray& m_out;
    // Stateless: nothing one text leaves unfinished carries into the next.
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

// Reads what Encoder wrote; once anything does not fit, every read fails.
class Decoder {
  public:
    Decoder(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_end; }

    template <typename T> T number()
    {
        static_assert(std::is_arithmetic_v<T>);
        T value{};
        if (const char* bytes = take(sizeof value))
            std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    void get(bool& value)
    {
        const quint8 byte = number<quint8>();
        m_ok = m_ok && byte <= 1;
        value = byte == 1;
    }
    void get(qint64& value) { value = number<qint64>(); }
    void get(double& value) { value = number<double>(); }
    void get(QString& text)
    {
        const quint32 length = number<quint32>();
        const char* bytes = take(length);
        if (!bytes)
            return;
        if (length > kShortText) {
            text = QString::fromUtf8(bytes, length);
            return;
        }
        // Short texts repeat from game to game (systems, cores, labels, years): one copy each.
        const auto [known, added] = m_shortTexts.try_emplace(std::string_view(bytes, length));
        if (added)
            known->second = QString::fromUtf8(bytes, length);
        text = known->second;
    }
    void get(QUuid& id)
    {
        if (const char* bytes = take(16))
            id = QUuid::fromRfc4122(QByteArrayView(bytes, 16));
    }
    void get(QDateTime& date)
    {
        const std::optional<QDateTime> read = ReferenceDate::fromSeconds(number<double>());
        m_ok = m_ok && read.has_value();
        date = read.value_or(QDateTime());
    }
    void get(QStringList& list)
    {
        const quint32 count = number<quint32>();
        if (!fits(count))
            return;
        list.resize(count);
        for (QString& text : list)
            get(text);
    }
    void get(GameVariant& v)
    {
        get(v.id);
        get(v.label);
        get(v.rom);
        get(v.core);
        get(v.system);
    }
    void get(QList<GameVariant>& list)
    {
        const quint32 count = number<quint32>();
        if (!fits(count))
            return;
        list.resize(count);
        for (GameVariant& v : list)
            get(v);
    }
    template <typename T> void get(std::optional<T>& value)
    {
        bool present = false;
        get(present);
        if (!present || !m_ok)
            return;
        value.emplace();
        get(*value);
    }

    void get(Game& g)
    {
        get(g.id);
        get(g.titolo);
        get(g.anno);
        get(g.sviluppatore);
        get(g.voto);
        get(g.votoStelle);
        get(g.famitsuScore);
        get(g.votoFamitsu);
        get(g.descrizione);
        get(g.immagine);
        get(g.video);
        get(g.rom);
        get(g.core);
        get(g.system);
        get(g.romSHA1);
        get(g.romSHA1s);
        get(g.canonicalTitle);
        get(g.variants);
        shareVariantTexts(g);
        get(g.titoloOriginale);
        get(g.dataPubblicazione);
        get(g.genere);
        get(g.tema);
        get(g.origine);
        get(g.sviluppo);
        get(g.pubblicazione);
        get(g.modalita);
        get(g.completato);
        get(g.lastOpened);
        get(g.openCount);
        get(g.totalPlayTimeSeconds);
        get(g.favorite);
        get(g.userEdited);
        get(g.source);
        get(g.note);
    }

  private:
    // A variant naming the game's own ROM, core or system holds the game's text, not a copy.
    static void shareVariantTexts(Game& g)
    {
        if (!g.variants)
            return;
        for (GameVariant& v : *g.variants) {
            if (v.rom == g.rom)
                v.rom = g.rom;
            if (v.core == g.core)
                v.core = g.core;
            if (v.system == g.system)
                v.system = g.system;
        }
    }
    static constexpr quint32 kShortText = 24;

    // The next `size` bytes, or nothing once they are not all there.
    const char* take(qsizetype size)
    {
        if (!m_ok || size > m_end - m_at) {
            m_ok = false;
            return nullptr;
        }
        return std::exchange(m_at, m_at + size);
    }
    // Whether `count` items of at least a length each can still follow.
    bool fits(quint32 count)
    {
        m_ok = m_ok && qsizetype(count) <= (m_end - m_at) / 4;
        return m_ok;
    }

    const char* m_at;
    const char* m_end;
    bool m_ok = true;
    // Keyed by the bytes they were read from, which outlive the decoder.
    std::unordered_map<std::string_view, QString> m_shortTexts;
};

// What the cache was made from, in its header.
struct Header {
    QString libraryPath;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    quint64 inode = 0;
    qint64 count = 0;

    // A file put in place by a rename has another inode even within the same tick of the clock.
    bool describes(const QString& path, const LibraryFileIdentity& file) const
    {
        return libraryPath == path && size == qint64(file.size) && modifiedSeconds == file.modifiedSeconds &&
               modifiedNanoseconds == qint64(file.modifiedNanoseconds) && inode == quint64(file.inode);
    }
};

QString keyPath(const QString& libraryPath)
{
    return QFileInfo(libraryPath).absoluteFilePath();
}

QByteArray encodeHeader(const Header& header)
{
    QByteArray payload;
    Encoder out(payload);
    out.number(kMagic);
    out.number(kFormatVersion);
    out.number(quint32(sizeof(Game)));
    out.number(quint32(sizeof(GameVariant)));
    out.number(fieldCount());
    out.put(header.libraryPath);
    out.put(header.size);
    out.put(header.modifiedSeconds);
    out.put(header.modifiedNanoseconds);
    out.number(header.inode);
    out.put(header.count);
    return payload;
}

std::optional<Header> decodeHeader(const char* begin, const char* end)
{
    Decoder in(begin, end);
    const bool ours = in.number<quint32>() == kMagic && in.number<quint32>() == kFormatVersion &&
                      in.number<quint32>() == sizeof(Game) && in.number<quint32>() == sizeof(GameVariant) &&
                      in.number<quint32>() == fieldCount();
    if (!ours)
        return std::nullopt;
    Header header;
    in.get(header.libraryPath);
    in.get(header.size);
    in.get(header.modifiedSeconds);
    in.get(header.modifiedNanoseconds);
    header.inode = in.number<quint64>();
    in.get(header.count);
    if (!in.ok() || !in.atEnd() || header.count < 0)
        return std::nullopt;
    return header;
}

// One frame's payload within `bytes` from `at`, checked; `at` moves past it.
std::optional<std::pair<const char*, const char*>> frameAt(const QByteArray& bytes, qsizetype& at)
{
    if (bytes.size() - at < kFrameSize)
        return std::nullopt;
    quint32 length = 0;
    quint32 sum = 0;
    std::memcpy(&length, bytes.constData() + at, 4);
    std::memcpy(&sum, bytes.constData() + at + 4, 4);
    if (qsizetype(length) > bytes.size() - at - kFrameSize)
        return std::nullopt;
    const char* begin = bytes.constData() + at + kFrameSize;
    if (checksum(begin, length) != sum)
        return std::nullopt;
    at += kFrameSize + length;
    return std::pair(begin, begin + length);
}

// The header frame at the start of the open file.
std::optional<Header> readHeader(QFile& in)
{
    const QByteArray frame = in.read(kFrameSize);
    if (frame.size() != kFrameSize)
        return std::nullopt;
    quint32 length = 0;
    std::memcpy(&length, frame.constData(), 4);
    if (length > kLargestHeader)
        return std::nullopt;
    QByteArray bytes = frame + in.read(length);
    qsizetype at = 0;
    const auto payload = frameAt(bytes, at);
    return payload ? decodeHeader(payload->first, payload->second) : std::nullopt;
}

bool writeFrame(QFile& out, const QByteArray& payload)
{
    const quint32 length = quint32(payload.size());
    const quint32 sum = checksum(payload.constData(), payload.size());
    char frame[kFrameSize];
    std::memcpy(frame, &length, 4);
    std::memcpy(frame + 4, &sum, 4);
    return out.write(frame, kFrameSize) == kFrameSize && out.write(payload) == payload.size();
}

} // namespace

LibraryDecodeCache::LibraryDecodeCache(QString path) : m_path(std::move(path)) {}

QString LibraryDecodeCache::defaultPath()
{
    return AppPaths::cacheFolder() + QStringLiteral("/Library.cache");
}

bool LibraryDecodeCache::holds(const QString& libraryPath, const LibraryFileIdentity& file) const
{
    if (m_path.isEmpty())
        return false;
    QFile in(m_path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const std::optional<Header> header = readHeader(in);
    return header && header->describes(keyPath(libraryPath), file);
}

std::optional<LibraryRecoveryResult::Contents> LibraryDecodeCache::read(const QString& libraryPath) const
{
    if (m_path.isEmpty())
        return std::nullopt;
    const std::optional<LibraryFileIdentity> file = LibraryFileIdentity::of(libraryPath);
    if (!file)
        return std::nullopt;
    QFile in(m_path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Header> header = readHeader(in);
    if (!header || !header->describes(keyPath(libraryPath), *file))
        return std::nullopt;
    // Mapped, not read: a read would fault in a buffer as large as the file first. The file is
    // only ever replaced by a rename, never cut short in place, while it is mapped.
    const qint64 start = in.pos();
    const uchar* mapped = in.size() > start ? in.map(start, in.size() - start) : nullptr;
    const QByteArrayView body = mapped ? QByteArrayView(mapped, in.size() - start) : QByteArrayView();
    if (header->count > body.size() / kShortestRecord)
        return std::nullopt;

    // The blocks are found one after the other, then checked and decoded side by side, each
    // into its own part of the list.
    const qsizetype blockCount = (header->count + kGamesPerBlock - 1) / kGamesPerBlock;
    std::vector<std::pair<const char*, const char*>> blocks;
    blocks.reserve(std::size_t(blockCount));
    qsizetype at = 0;
    for (qsizetype i = 0; i < blockCount; ++i) {
        quint32 length = 0;
        if (body.size() - at < kFrameSize)
            return std::nullopt;
        std::memcpy(&length, body.constData() + at, 4);
        if (qsizetype(length) > body.size() - at - kFrameSize)
            return std::nullopt;
        const char* begin = body.constData() + at + kFrameSize;
        blocks.emplace_back(begin, begin + length);
        at += kFrameSize + length;
    }
    if (at != body.size())
        return std::nullopt;

    QList<Game> games =
        GameListReader::defaultGames(header->count, std::size_t(std::max<qsizetype>(blockCount, 1)));
    Game* place = games.data();
    std::vector<char> decoded(blocks.size(), 0);
    ParallelRun::indexes(ParallelPool::shared(), blockCount, [&](qsizetype i) {
        const auto [begin, end] = blocks[std::size_t(i)];
        // The block's texts take about twice its bytes, and their headers some more.
        MemoryTuning::readyThreadHeap(std::size_t(end - begin) * 3);
        quint32 sum = 0;
        std::memcpy(&sum, begin - 4, 4);
        if (checksum(begin, end - begin) != sum)
            return;
        const qsizetype first = i * kGamesPerBlock;
        const qsizetype count = std::min(kGamesPerBlock, header->count - first);
        Decoder records(begin, end);
        if (records.number<quint32>() != quint32(count))
            return;
        for (qsizetype k = 0; k < count && records.ok(); ++k)
            records.get(place[first + k]);
        decoded[std::size_t(i)] = records.ok() && records.atEnd();
    });
    for (const char ok : decoded)
        if (!ok)
            return std::nullopt;
    return LibraryRecoveryResult::Contents{qint64(file->size), std::move(games)};
}

bool LibraryDecodeCache::write(const QList<Game>& games, const QString& libraryPath,
                               const LibraryFileIdentity& file, const std::function<bool()>& stop) const
{
    if (m_path.isEmpty() || !QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QTemporaryFile out(m_path + QStringLiteral(".XXXXXX"));
    if (!out.open())
        return false;
    const Header header{keyPath(libraryPath), qint64(file.size),
                        file.modifiedSeconds, qint64(file.modifiedNanoseconds),
                        quint64(file.inode),  games.size()};
    if (!writeFrame(out, encodeHeader(header)))
        return false;
    QByteArray block;
    for (qsizetype first = 0; first < games.size(); first += kGamesPerBlock) {
        if (stop && stop())
            return false;
        const qsizetype count = std::min(kGamesPerBlock, games.size() - first);
        block.truncate(0);
        Encoder records(block);
        records.number(quint32(count));
        for (qsizetype k = first; k < first + count; ++k)
            records.put(games[k]);
        if (!writeFrame(out, block))
            return false;
    }
    // No flush to the disk: a cache that a crash leaves damaged is ignored and written again.
    if (!out.flush())
        return false;
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(m_path).constData()) !=
        0)
        return false;
    out.setAutoRemove(false);
    return true;
}
