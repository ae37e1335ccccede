#include "library/LibraryJsonFile.h"

#include "core/GameListReader.h"
#include "core/JsonReader.h"
#include "core/ReferenceDate.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>
#include <vector>

namespace LibraryJsonFile {

namespace {

// Integral doubles up to here are written with all their digits, as integers are.
constexpr double kIntegralDoubleLimit = 9007199254740992.0;

// Bytes per game of a scanned and enriched library (about 900), rounded up, to size each part's
// buffer once: a part that outgrows it is copied whole into a larger one.
constexpr qsizetype kBytesPerGameEstimate = 1024;

// Games per part of a list written in parts.
constexpr qsizetype kGamesPerPart = 256;

// Writes the indented JSON text of a game list key by key, the same bytes as
// `QJsonDocument(gamesToJson(games)).toJson(QJsonDocument::Indented)`: four spaces per level,
// keys in sorted order, ": " after each key, empty containers closed on a line of their own.
class IndentedWriter {
  public:
    explicit IndentedWriter(qsizetype games) { m_out.reserve(games * kBytesPerGameEstimate + 8); }
    IndentedWriter(IndentedWriter&&) = default;

    QByteArray take() { return std::move(m_out); }
    const std::optional<QString>& nonFinite() const { return m_nonFinite; }

    void raw(const char* text) { m_out += text; }

    // Game `index` of the list as an element of the array, its length noted.
    void element(const Game& g, qsizetype index)
    {
        m_index = index;
        const qsizetype start = m_out.size();
        indent(1);
        game(g);
        m_sizes.push_back(qint32(m_out.size() - start));
    }

    // The elements `from` to `to` (excluded) taken from the earlier file, where they lie one after
    // the other with their joints; false when they cannot be read or are not whole elements there.
    bool taken(const LibraryJsonFile::EarlierText& earlier, qsizetype from, qsizetype to)
    {
        const qint64 first = earlier.ranges[std::size_t(from)].offset;
        const auto& last = earlier.ranges[std::size_t(to - 1)];
        const qint64 size = last.offset + last.size - first;
        // Read straight into the text, where it stays once checked.
        const qsizetype at = m_out.size();
        m_out.resize(at + size);
        if (earlier.read(first, size, m_out.data() + at) != size)
            return false;
        const QByteArrayView bytes = QByteArrayView(m_out).sliced(at);
        for (qsizetype i = from; i < to; ++i) {
            const auto& range = earlier.ranges[std::size_t(i)];
            const QByteArrayView text = bytes.sliced(range.offset - first, range.size);
            const bool joined = i + 1 == to || bytes.sliced(range.offset - first + range.size, 2) == ",\n";
            if (!joined || !text.startsWith("    {\n") || !text.endsWith("\n    }"))
                return false;
            m_sizes.push_back(range.size);
        }
        return true;
    }

    std::vector<qint32> takeSizes() { return std::move(m_sizes); }

  private:
    // Keys in sorted order, as the JSON object keeps them.
    void game(const Game& g)
    {
        Members m(*this, 2);
        m.integer("anno", g.anno);
        m.string("canonicalTitle", g.canonicalTitle);
        m.boolean("completato", g.completato);
        m.string("core", g.core);
        m.string("dataPubblicazione", g.dataPubblicazione);
        m.string("descrizione", g.descrizione);
        m.integer("famitsuScore", g.famitsuScore);
        m.boolean("favorite", g.favorite);
        m.string("genere", g.genere);
        m.uuid("id", g.id);
        m.string("immagine", g.immagine);
        if (g.lastOpened)
            m.real("lastOpened", ReferenceDate::toSeconds(*g.lastOpened));
        m.string("modalita", g.modalita);
        m.string("note", g.note);
        m.integer("openCount", g.openCount);
        m.string("origine", g.origine);
        m.string("pubblicazione", g.pubblicazione);
        m.string("rom", g.rom);
        m.string("romSHA1", g.romSHA1);
        if (g.romSHA1s) {
            m.key("romSHA1s");
            array(*g.romSHA1s, 2, [this](const QString& s) { string(s); });
        }
        m.string("source", g.source);
        m.string("sviluppatore", g.sviluppatore);
        m.string("sviluppo", g.sviluppo);
        m.string("system", g.system);
        m.string("tema", g.tema);
        m.string("titolo", g.titolo);
        m.string("titoloOriginale", g.titoloOriginale);
        m.integer("totalPlayTimeSeconds", g.totalPlayTimeSeconds);
        m.boolean("userEdited", g.userEdited);
        if (g.variants) {
            m.key("variants");
            array(*g.variants, 2, [this](const GameVariant& v) { variant(v); });
        }
        m.string("video", g.video);
        m.integer("voto", g.voto);
        m.integer("votoFamitsu", g.votoFamitsu);
        if (g.votoStelle)
            m.real("votoStelle", *g.votoStelle);
    }

    void variant(const GameVariant& v)
    {
        Members m(*this, 4);
        m.string("core", v.core);
        m.uuid("id", v.id);
        m.string("label", v.label);
        m.string("rom", v.rom);
        m.string("system", v.system);
    }

    // The members of one object whose keys sit at `level`; closes it when done.
    class Members {
      public:
        Members(IndentedWriter& w, int level) : m_w(w), m_level(level) { m_w.m_out += "{\n"; }
        ~Members()
        {
            if (!m_first)
                m_w.m_out += '\n';
            m_w.indent(m_level - 1);
            m_w.m_out += '}';
        }
        Members(const Members&) = delete;
        Members& operator=(const Members&) = delete;

        void key(const char* name)
        {
            if (!m_first)
                m_w.m_out += ",\n";
            m_first = false;
            m_w.indent(m_level);
            m_w.m_out += '"';
            m_w.m_out += name;
            m_w.m_out += "\": ";
        }
        void string(const char* name, const QString& value)
        {
            key(name);
            m_w.string(value);
        }
        void string(const char* name, const std::optional<QString>& value)
        {
            if (value)
                string(name, *value);
        }
        // The id's text in capitals, as `uuidText` gives it.
        void uuid(const char* name, const QUuid& value)
        {
            key(name);
            const QByteArray text = value.toByteArray(QUuid::WithoutBraces);
            m_w.m_out += '"';
            for (const char c : text)
                m_w.m_out += c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
            m_w.m_out += '"';
        }
        void integer(const char* name, const std::optional<qint64>& value)
        {
            if (!value)
                return;
            key(name);
            m_w.m_out += QByteArray::number(*value);
        }
        void boolean(const char* name, const std::optional<bool>& value)
        {
            if (!value)
                return;
            key(name);
            m_w.m_out += *value ? "true" : "false";
        }
        void real(const char* name, double value)
        {
            key(name);
            m_w.real(name, value);
        }

      private:
        IndentedWriter& m_w;
        int m_level;
        bool m_first = true;
    };

    void indent(int level) { m_out.append(4 * level, ' '); }

    // An array that is the value of a key at `level`.
    template <typename Item, typename Write> void array(const QList<Item>& items, int level, Write write)
    {
        m_out += "[\n";
        for (qsizetype i = 0; i < items.size(); ++i) {
            indent(level + 1);
            write(items[i]);
            m_out += i + 1 < items.size() ? ",\n" : "\n";
        }
        indent(level);
        m_out += ']';
    }

    void real(const char* name, double value)
    {
        if (!std::isfinite(value)) {
            if (!m_nonFinite)
                m_nonFinite =
                    QLatin1Char('[') + QString::number(m_index) + QStringLiteral("].") + QLatin1String(name);
            m_out += "null";
        } else if (std::trunc(value) == value && std::abs(value) <= kIntegralDoubleLimit) {
            m_out += QByteArray::number(static_cast<qint64>(value));
        } else {
            m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        }
    }

    // Printable text goes out as UTF-8 between quotes, encoded straight into the buffer; text
    // with anything to escape, or with a surrogate, is left to the JSON writer itself.
    void string(const QString& value)
    {
        const qsizetype start = m_out.size();
        m_out.resize(start + 2 + 3 * value.size()); // at most three bytes per UTF-16 unit
        char* out = m_out.data() + start;
        *out++ = '"';
        const char16_t* const begin = reinterpret_cast<const char16_t*>(value.constData());
        const char16_t* const end = begin + value.size();
        for (const char16_t* at = begin; at < end;) {
            at = copyPlain(at, end, out);
            if (at == end)
                break;
            const char16_t u = *at++;
            if (u < 0x80) {
                if (u < 0x20 || u == u'"' || u == u'\\')
                    return escaped(start, value);
                *out++ = static_cast<char>(u);
            } else if (u < 0x800) {
                *out++ = static_cast<char>(0xC0 | (u >> 6));
                *out++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if (QChar::isSurrogate(u)) {
                return escaped(start, value);
            } else {
                *out++ = static_cast<char>(0xE0 | (u >> 12));
                *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        *out++ = '"';
        m_out.resize(out - m_out.constData());
    }

    // Copies the units from `at` on that go out as they are (printable ASCII other than the quote
    // and the backslash) to `out`, eight at a time while eight such follow; returns where it
    // stopped. Names, paths and most titles are made of them.
    static const char16_t* copyPlain(const char16_t* at, const char16_t* end, char*& out)
    {
#if defined(__SSE2__)
        constexpr qsizetype kUnits = 8;
        const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i space = _mm_set1_epi16(0x20);
        const __m128i quote = _mm_set1_epi16('"');
        const __m128i backslash = _mm_set1_epi16('\\');
        while (end - at >= kUnits) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, nonAscii), _mm_setzero_si128());
            const __m128i special =
                _mm_or_si128(_mm_cmplt_epi16(units, space),
                             _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)));
            if (_mm_movemask_epi8(_mm_andnot_si128(special, ascii)) != 0xFFFF)
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
            out += kUnits;
            at += kUnits;
        }
#else
        Q_UNUSED(end);
        Q_UNUSED(out);
#endif
        return at;
    }

    // Replaces what `string` began at `start` with the JSON writer's own text of `value`.
    void escaped(qsizetype start, const QString& value)
    {
        m_out.resize(start);
        const QByteArray one = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        m_out.append(one.constData() + 1, one.size() - 2);
    }

    QByteArray m_out;
    qsizetype m_index = 0;
    std::optional<QString> m_nonFinite;
    std::vector<qint32> m_sizes;
};

struct Written {
    LibraryJsonText text;
    std::optional<QString> nonFinite;
    bool earlierUnfit = false;
};

// One part: the games `from` to `to` (excluded) as a JSON array of their own, and what it reads
// back as when asked.
struct Part {
    QByteArray text;
    std::optional<QString> nonFinite;
    std::optional<qsizetype> readBack;
    std::vector<qint32> sizes;
    bool earlierUnfit = false; // a text to be taken from the earlier file was not there
};

// The first game after `from` (up to `to`) whose text is not the next one in the earlier file.
qsizetype endOfRun(const LibraryJsonFile::EarlierText& earlier, qsizetype from, qsizetype to)
{
    constexpr qint64 kJoint = 2;
    qsizetype end = from + 1;
    while (end < to &&
           earlier.ranges[std::size_t(end)].offset == earlier.ranges[std::size_t(end - 1)].offset +
                                                          earlier.ranges[std::size_t(end - 1)].size + kJoint)
        ++end;
    return end;
}

Part writePart(const QList<Game>& games, qsizetype from, qsizetype to, bool count,
               const LibraryJsonFile::EarlierText* earlier)
{
    IndentedWriter writer(to - from);
    writer.raw("[\n");
    bool encoded = false;
    for (qsizetype i = from; i < to;) {
        qsizetype next = i + 1;
        if (earlier && earlier->ranges[std::size_t(i)].offset >= 0) {
            next = endOfRun(*earlier, i, to);
            if (!writer.taken(*earlier, i, next))
                return Part{{}, std::nullopt, std::nullopt, {}, true};
        } else {
            writer.element(games[i], i);
            encoded = true;
        }
        writer.raw(next < to ? ",\n" : "\n");
        i = next;
    }
    writer.raw("]\n");
    Part part{writer.take(), writer.nonFinite(), std::nullopt, writer.takeSizes()};
    // A part made only of taken texts, each checked to be a whole element, holds as many games.
    if (count)
        part.readBack = encoded ? GameListReader::countElements(part.text) : std::optional(to - from);
    return part;
}

// The text in parts and the place of the first number JSON cannot hold. A long list is written
// in parts side by side, each into its own buffer (and read back there when `count` asks).
// `sink` gets the file's bytes part by part, in order, as soon as each part and those before it
// are written; a part is let go of once sent, and only its length is kept.
Written write(const QList<Game>& games, bool count, const PieceSink& sink = {},
              const LibraryJsonFile::EarlierText* earlier = nullptr)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype start = kGamesPerPart; start < games.size(); start += kGamesPerPart)
        starts.push_back(start);
    const auto partAt = [&games, count, earlier](qsizetype start) {
        return writePart(games, start, std::min(start + kGamesPerPart, games.size()), count, earlier);
    };
    std::vector<Part> parts;
    qsizetype sent = 0;
    bool earlierUnfit = false;
    if (!sink) {
        parts = ParallelRun::mapped(ParallelPool::shared(), starts, partAt);
    } else {
        const std::size_t total = starts.size();
        const auto piecesOf = [total](const Part& part, std::size_t i) {
            QList<QByteArrayView> pieces;
            LibraryJsonText::appendPiecesOf(part.text, i, total, pieces);
            return pieces;
        };
        std::vector<std::optional<Part>> made(total);
        parts.reserve(total);
        ParallelRun::inOrder(
            ParallelPool::shared(), qsizetype(total),
            [&](qsizetype i) { made[std::size_t(i)].emplace(partAt(starts[std::size_t(i)])); },
            [&](qsizetype i) {
                Part part = std::move(*made[std::size_t(i)]);
                made[std::size_t(i)].reset();
                earlierUnfit = earlierUnfit || part.earlierUnfit;
                if (!earlierUnfit) {
                    for (const QByteArrayView piece : piecesOf(part, std::size_t(i))) {
                        sink(piece);
                        sent += piece.size();
                    }
                }
                part.text = {};
                parts.push_back(std::move(part));
            });
    }
    std::vector<QByteArray> texts;
    texts.reserve(parts.size());
    std::vector<qint32> sizes;
    sizes.reserve(std::size_t(games.size()));
    std::optional<QString> nonFinite;
    std::optional<qsizetype> readBack = count ? std::optional<qsizetype>(0) : std::nullopt;
    for (Part& part : parts) {
        texts.push_back(std::move(part.text));
        sizes.insert(sizes.end(), part.sizes.begin(), part.sizes.end());
        earlierUnfit = earlierUnfit || part.earlierUnfit;
        if (!nonFinite)
            nonFinite = std::move(part.nonFinite);
        if (readBack)
            readBack = part.readBack ? std::optional(*readBack + *part.readBack) : std::nullopt;
    }
    if (sink)
        return {LibraryJsonText(sent, readBack, std::move(sizes)), std::move(nonFinite), earlierUnfit};
    return {LibraryJsonText(std::move(texts), readBack, std::move(sizes)), std::move(nonFinite),
            earlierUnfit};
}

std::optional<LibraryJsonText> checked(Written written, QString* errorText)
{
    if (written.earlierUnfit) {
        if (errorText)
            *errorText = QStringLiteral("a game's earlier text could not be taken from the library file");
        return std::nullopt;
    }
    if (written.nonFinite) {
        if (errorText)
            *errorText = QStringLiteral("the number at %1 is not finite and cannot be written as JSON")
                             .arg(*written.nonFinite);
        return std::nullopt;
    }
    return std::move(written.text);
}

} // namespace

QByteArray encode(const QList<Game>& games)
{
    return encodeInParts(games).joined();
}

LibraryJsonText encodeInParts(const QList<Game>& games)
{
    return write(games, false).text;
}

std::optional<QByteArray> encodeChecked(const QList<Game>& games, QString* errorText)
{
    const auto text = checked(write(games, false), errorText);
    return text ? std::optional(text->joined()) : std::nullopt;
}

std::optional<LibraryJsonText> encodeCheckedReadBack(const QList<Game>& games, QString* errorText,
                                                     const PieceSink& eachPiece, const EarlierText* earlier)
{
    if (earlier && qsizetype(earlier->ranges.size()) != games.size())
        earlier = nullptr;
    return checked(write(games, true, eachPiece, earlier), errorText);
}

} // namespace LibraryJsonFile
