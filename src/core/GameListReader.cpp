#include "core/GameListReader.h"

#include "core/JsonReader.h"
#include "core/ReferenceDate.h"
#include "core/Utf8Escapes.h"
#include "platform/MemoryTuning.h"
#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"

#include <QAnyStringView>
#include <QHash>
#include <QJsonDocument>
#include <QThread>
#include <QUtf8StringView>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace GameListReader {

namespace {

using rapidjson::SizeType;

// UTF-8 checked, no recursion however deep the document, numbers handed over as their text.
constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;

// Below the tree decoder's own nesting limit, so a document it refuses for depth is left to it.
constexpr int kMaxSkippedDepth = 512;

// Integral numbers from here on may be held exactly as integers by the tree decoder.
constexpr double kExactDoubleLimit = 9007199254740992.0;

enum class Field : quint8 {
    id,
    titolo,
    anno,
    sviluppatore,
    voto,
    votoStelle,
    famitsuScore,
    votoFamitsu,
    descrizione,
    immagine,
    video,
    rom,
    core,
    system,
    romSHA1,
    romSHA1s,
    canonicalTitle,
    variants,
    titoloOriginale,
    dataPubblicazione,
    genere,
    tema,
    origine,
    sviluppo,
    pubblicazione,
    modalita,
    completato,
    lastOpened,
    openCount,
    totalPlayTimeSeconds,
    favorite,
    userEdited,
    source,
    note,
    unknown,
};
constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::unknown);

enum class VariantField : quint8 { id, label, rom, core, system, unknown };
constexpr std::size_t kVariantFieldCount = static_cast<std::size_t>(VariantField::unknown);

constexpr std::array<std::pair<std::string_view, Field>, kFieldCount> kFields{{
    {"id", Field::id},
    {"titolo", Field::titolo},
    {"anno", Field::anno},
    {"sviluppatore", Field::sviluppatore},
    {"voto", Field::voto},
    {"votoStelle", Field::votoStelle},
    {"famitsuScore", Field::famitsuScore},
    {"votoFamitsu", Field::votoFamitsu},
    {"descrizione", Field::descrizione},
    {"immagine", Field::immagine},
    {"video", Field::video},
    {"rom", Field::rom},
    {"core", Field::core},
    {"system", Field::system},
    {"romSHA1", Field::romSHA1},
    {"romSHA1s", Field::romSHA1s},
    {"canonicalTitle", Field::canonicalTitle},
    {"variants", Field::variants},
    {"titoloOriginale", Field::titoloOriginale},
    {"dataPubblicazione", Field::dataPubblicazione},
    {"genere", Field::genere},
    {"tema", Field::tema},
    {"origine", Field::origine},
    {"sviluppo", Field::sviluppo},
    {"pubblicazione", Field::pubblicazione},
    {"modalita", Field::modalita},
    {"completato", Field::completato},
    {"lastOpened", Field::lastOpened},
    {"openCount", Field::openCount},
    {"totalPlayTimeSeconds", Field::totalPlayTimeSeconds},
    {"favorite", Field::favorite},
    {"userEdited", Field::userEdited},
    {"source", Field::source},
    {"note", Field::note},
}};

constexpr std::array<std::pair<std::string_view, VariantField>, kVariantFieldCount> kVariantFields{{
    {"id", VariantField::id},
    {"label", VariantField::label},
    {"rom", VariantField::rom},
    {"core", VariantField::core},
    {"system", VariantField::system},
}};

template <typename Enum, std::size_t N>
Enum lookup(const std::array<std::pair<std::string_view, Enum>, N>& table, std::string_view name,
            Enum unknown)
{
    for (const auto& [text, value] : table)
        if (text == name)
            return value;
    return unknown;
}

// Fields whose few distinct values repeat across the library.
bool isRepeatedText(Field field)
{
    switch (field) {
    case Field::core:
    case Field::system:
    case Field::sviluppatore:
    case Field::genere:
    case Field::tema:
    case Field::origine:
    case Field::sviluppo:
    case Field::pubblicazione:
    case Field::modalita:
    case Field::source:
    case Field::dataPubblicazione:
        return true;
    default:
        return false;
    }
}

struct Number {
    std::optional<qint64> integer; // set for integral text within 64 bits
    double real = 0;
};

// The number the tree decoder would read from the text, or nullopt when it might read another
// (out of range, or integral beyond a double's exact range).
std::optional<Number> decodedNumber(const char* text, SizeType length)
{
    const char* end = text + length;
    if (std::none_of(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
        qint64 value = 0;
        const auto [stop, error] = std::from_chars(text, end, value);
        if (error != std::errc() || stop != end)
            return std::nullopt;
        return Number{value, static_cast<double>(value)};
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    if (std::trunc(value) != value)
        return Number{std::nullopt, value};
    if (std::abs(value) >= kExactDoubleLimit)
        return std::nullopt;
    return Number{static_cast<qint64>(value), value};
}

// Builds the games as the parser reports them. Any event it cannot take exactly as the tree
// decoder would stops the parse (returns false).
class GameListHandler {
  public:
    // Into a list of its own, which grows as records arrive: `consumed` tells how many bytes of
    // the document, `size` bytes long, were read so far.
    GameListHandler(std::function<std::size_t()> consumed, qsizetype size)
        : m_consumed(std::move(consumed)), m_size(size)
    {
    }
    // Into `places`, made ready for exactly as many records.
    explicit GameListHandler(std::span<Game> places) : m_size(0), m_slots(places), m_intoSlots(true) {}

    bool finished() const
    {
        return m_where == Where::done && (!m_intoSlots || m_filled == qsizetype(m_slots.size()));
    }
    QList<Game> takeGames() { return std::move(m_games); }

    bool Null()
    {
        if (ignoresValue())
            return true;
        if (m_where == Where::record)
            return !isRequired(m_field);
        return m_where == Where::variant && m_variantField == VariantField::label;
    }

    bool Bool(bool value)
    {
        if (ignoresValue())
            return true;
        if (m_where != Where::record)
            return false;
        switch (m_field) {
        case Field::completato:
            m_game->completato = value;
            return true;
        case Field::favorite:
            m_game->favorite = value;
            return true;
        case Field::userEdited:
            m_game->userEdited = value;
            return true;
        default:
            return false;
        }
    }

    // Numbers arrive as text (see kParseFlags); these are never called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }

    bool RawNumber(const char* text, SizeType length, bool)
    {
        if (ignoresValue())
            return true;
        if (m_where != Where::record)
            return false;
        const auto number = decodedNumber(text, length);
        if (!number)
            return false;
        switch (m_field) {
        case Field::anno:
            return storeInteger(*number, m_game->anno);
        case Field::voto:
            return storeInteger(*number, m_game->voto);
        case Field::famitsuScore:
            return storeInteger(*number, m_game->famitsuScore);
        case Field::votoFamitsu:
            return storeInteger(*number, m_game->votoFamitsu);
        case Field::openCount:
            return storeInteger(*number, m_game->openCount);
        case Field::totalPlayTimeSeconds:
            return storeInteger(*number, m_game->totalPlayTimeSeconds);
        case Field::votoStelle:
            m_game->votoStelle = number->real;
            return true;
        case Field::lastOpened:
            m_game->lastOpened = ReferenceDate::fromSeconds(number->real);
            return m_game->lastOpened.has_value();
        default:
            return false;
        }
    }

    bool String(const char* text, SizeType length, bool)
    {
        if (ignoresValue())
            return true;
        if (Utf8Escapes::hasLoneSurrogate(text, length))
            return false;
        switch (m_where) {
        case Where::record:
            return storeString(isRepeatedText(m_field) ? sharedText(text, length)
                                                       : QString::fromUtf8(text, length));
        case Where::stringList:
            m_strings.append(QString::fromUtf8(text, length));
            return true;
        case Where::variant:
            return storeVariantString(m_variantField == VariantField::rom ? variantRom(text, length)
                                                                          : sharedText(text, length));
        default:
            return false;
        }
    }

    bool StartObject()
    {
        switch (m_where) {
        case Where::list:
            m_where = Where::record;
            m_game = nextGame();
            if (!m_game)
                return false;
            m_seen.reset();
            m_field = Field::unknown;
            return true;
        case Where::variants:
            m_where = Where::variant;
            m_variant = GameVariant();
            m_seenVariant.reset();
            m_variantField = VariantField::unknown;
            return true;
        default:
            return startSkippedOrFail();
        }
    }

    bool Key(const char* text, SizeType length, bool)
    {
        const std::string_view name(text, length);
        if (m_where == Where::skipping)
            return true;
        if (m_where == Where::record) {
            m_field = lookup(kFields, name, Field::unknown);
            return m_field == Field::unknown || markSeen(m_seen, m_field);
        }
        if (m_where == Where::variant) {
            m_variantField = lookup(kVariantFields, name, VariantField::unknown);
            return m_variantField == VariantField::unknown || markSeen(m_seenVariant, m_variantField);
        }
        return false;
    }

    bool EndObject(SizeType)
    {
        switch (m_where) {
        case Where::skipping:
            return endSkipped();
        case Where::record:
            if (!hasRequiredFields())
                return false;
            m_where = Where::list;
            return true;
        case Where::variant:
            if (!m_seenVariant[index(VariantField::id)] || !m_seenVariant[index(VariantField::rom)] ||
                !m_seenVariant[index(VariantField::core)] || !m_seenVariant[index(VariantField::system)])
                return false;
            m_variants.append(std::move(m_variant));
            m_where = Where::variants;
            return true;
        default:
            return false;
        }
    }

    bool StartArray()
    {
        switch (m_where) {
        case Where::start:
            m_where = Where::list;
            return true;
        case Where::record:
            if (m_field == Field::romSHA1s) {
                m_where = Where::stringList;
                m_strings.clear();
                return true;
            }
            if (m_field == Field::variants) {
                m_where = Where::variants;
                m_variants.clear();
                return true;
            }
            return startSkippedOrFail();
        default:
            return startSkippedOrFail();
        }
    }

    bool EndArray(SizeType)
    {
        switch (m_where) {
        case Where::skipping:
            return endSkipped();
        case Where::list:
            m_where = Where::done;
            return true;
        case Where::stringList:
            m_game->romSHA1s = std::move(m_strings);
            m_strings = QStringList();
            m_where = Where::record;
            return true;
        case Where::variants:
            m_game->variants = std::move(m_variants);
            m_variants = QList<GameVariant>();
            m_where = Where::record;
            return true;
        default:
            return false;
        }
    }

  private:
    enum class Where : quint8 { start, list, record, stringList, variants, variant, skipping, done };

    // The next slot, or nullptr past the last; otherwise a new game at the end of the list. Once
    // the first records are read, their length tells how many the rest of the document holds,
    // and the list is made that long at once: growing it record by record would copy it again
    // and again.
    Game* nextGame()
    {
        if (m_intoSlots)
            return m_filled < qsizetype(m_slots.size()) ? &m_slots[std::size_t(m_filled++)] : nullptr;
        constexpr qsizetype kSampledRecords = 64;
        if (m_games.size() == kSampledRecords) {
            const auto read = static_cast<qsizetype>(m_consumed());
            const qsizetype perRecord = std::max<qsizetype>(read / kSampledRecords, 1);
            const qsizetype expected = kSampledRecords + (m_size - read) / perRecord;
            m_games.reserve(expected + expected / 16);
        }
        return &m_games.emplaceBack();
    }

    // A variant's ROM, sharing the game's own when it is the same path (the usual case).
    QString variantRom(const char* text, SizeType length) const
    {
        const QUtf8StringView path(text, static_cast<qsizetype>(length));
        return QAnyStringView::equal(path, m_game->rom) ? m_game->rom : path.toString();
    }

    // The one copy of a repeated text, made on its first sight.
    QString sharedText(const char* text, SizeType length)
    {
        const QByteArray key = QByteArray::fromRawData(text, static_cast<qsizetype>(length));
        if (const auto found = m_shared.constFind(key); found != m_shared.constEnd())
            return *found;
        QString value = QString::fromUtf8(text, length);
        m_shared.insert(QByteArray(text, length), value);
        return value;
    }

    template <typename Enum> static std::size_t index(Enum e) { return static_cast<std::size_t>(e); }

    template <std::size_t N, typename Enum> static bool markSeen(std::bitset<N>& seen, Enum e)
    {
        if (seen[index(e)])
            return false; // a repeated key
        seen.set(index(e));
        return true;
    }

    static bool isRequired(Field field)
    {
        switch (field) {
        case Field::id:
        case Field::titolo:
        case Field::anno:
        case Field::sviluppatore:
        case Field::voto:
        case Field::rom:
        case Field::core:
        case Field::system:
            return true;
        default:
            return false;
        }
    }

    // A value of a key nobody reads.
    bool ignoresValue() const
    {
        return m_where == Where::skipping || (m_where == Where::record && m_field == Field::unknown) ||
               (m_where == Where::variant && m_variantField == VariantField::unknown);
    }

    bool startSkippedOrFail()
    {
        if (m_where == Where::skipping)
            return ++m_skippedDepth <= kMaxSkippedDepth;
        if (!ignoresValue())
            return false;
        m_skipReturn = m_where;
        m_where = Where::skipping;
        m_skippedDepth = 1;
        return true;
    }

    bool endSkipped()
    {
        if (--m_skippedDepth == 0)
            m_where = m_skipReturn;
        return true;
    }

    bool hasRequiredFields() const
    {
        for (const Field f : {Field::id, Field::titolo, Field::anno, Field::sviluppatore, Field::voto,
                              Field::rom, Field::core, Field::system})
            if (!m_seen[index(f)])
                return false;
        return true;
    }

    template <typename Target> static bool storeInteger(const Number& number, Target& target)
    {
        if (!number.integer)
            return false;
        target = *number.integer;
        return true;
    }

    bool storeString(QString value)
    {
        switch (m_field) {
        case Field::id: {
            const auto uuid = parseUuid(value);
            if (!uuid)
                return false;
            m_game->id = *uuid;
            return true;
        }
        case Field::titolo:
            m_game->titolo = std::move(value);
            return true;
        case Field::sviluppatore:
            m_game->sviluppatore = std::move(value);
            return true;
        case Field::rom:
            m_game->rom = std::move(value);
            return true;
        case Field::core:
            m_game->core = std::move(value);
            return true;
        case Field::system:
            m_game->system = std::move(value);
            return true;
        default:
            break;
        }
        if (std::optional<QString> Game::*member = optionalString(m_field)) {
            m_game->*member = std::move(value);
            return true;
        }
        return false;
    }

    static std::optional<QString> Game::*optionalString(Field field)
    {
        switch (field) {
        case Field::descrizione:
            return &Game::descrizione;
        case Field::immagine:
            return &Game::immagine;
        case Field::video:
            return &Game::video;
        case Field::romSHA1:
            return &Game::romSHA1;
        case Field::canonicalTitle:
            return &Game::canonicalTitle;
        case Field::titoloOriginale:
            return &Game::titoloOriginale;
        case Field::dataPubblicazione:
            return &Game::dataPubblicazione;
        case Field::genere:
            return &Game::genere;
        case Field::tema:
            return &Game::tema;
        case Field::origine:
            return &Game::origine;
        case Field::sviluppo:
            return &Game::sviluppo;
        case Field::pubblicazione:
            return &Game::pubblicazione;
        case Field::modalita:
            return &Game::modalita;
        case Field::source:
            return &Game::source;
        case Field::note:
            return &Game::note;
        default:
            return nullptr;
        }
    }

    bool storeVariantString(QString value)
    {
        switch (m_variantField) {
        case VariantField::id: {
            const auto uuid = parseUuid(value);
            if (!uuid)
                return false;
            m_variant.id = *uuid;
            return true;
        }
        case VariantField::label:
            m_variant.label = std::move(value);
            return true;
        case VariantField::rom:
            m_variant.rom = std::move(value);
            return true;
        case VariantField::core:
            m_variant.core = std::move(value);
            return true;
        case VariantField::system:
            m_variant.system = std::move(value);
            return true;
        default:
            return false;
        }
    }

    Where m_where = Where::start;
    Where m_skipReturn = Where::record;
    int m_skippedDepth = 0;
    const std::function<std::size_t()> m_consumed;
    const qsizetype m_size;
    QList<Game> m_games;
    const std::span<Game> m_slots;
    const bool m_intoSlots = false;
    qsizetype m_filled = 0; // slots taken
    Game* m_game = nullptr; // the record being read
    // One shared copy of each repeated text (systems, cores, genres, developers).
    QHash<QByteArray, QString> m_shared;
    std::bitset<kFieldCount> m_seen;
    Field m_field = Field::unknown;
    QStringList m_strings;
    QList<GameVariant> m_variants;
    GameVariant m_variant;
    std::bitset<kVariantFieldCount> m_seenVariant;
    VariantField m_variantField = VariantField::unknown;
};

// Counts the top-level array's elements and builds nothing.
class ElementCounter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ElementCounter> {
  public:
    bool Default()
    {
        countAtTopLevel();
        return m_depth > 0;
    }
    bool Key(const char*, SizeType, bool) { return true; }
    bool StartObject()
    {
        if (m_depth == 0)
            return false;
        countAtTopLevel();
        ++m_depth;
        return true;
    }
    bool StartArray()
    {
        countAtTopLevel();
        ++m_depth;
        return true;
    }
    bool EndObject(SizeType)
    {
        --m_depth;
        return true;
    }
    bool EndArray(SizeType)
    {
        --m_depth;
        return true;
    }
    qsizetype count() const { return m_count; }

  private:
    void countAtTopLevel()
    {
        if (m_depth == 1)
            ++m_count;
    }

    int m_depth = 0;
    qsizetype m_count = 0;
};

// The streaming pass takes neither a byte-order mark nor a NUL byte: it would stop at the NUL.
bool suitsStreamingPass(const QByteArray& data)
{
    return !data.startsWith("\xEF\xBB\xBF") && !data.contains('\0');
}

rapidjson::MemoryStream streamOf(const QByteArray& data)
{
    return rapidjson::MemoryStream(data.constData(), static_cast<std::size_t>(data.size()));
}

template <typename Stream, typename Handler> bool parse(Stream& stream, Handler& handler)
{
    rapidjson::Reader reader;
    return !reader.Parse<kParseFlags>(stream, handler).IsError();
}

// The bytes of one stretch of records read as an array of their own: "[", the stretch, "]".
class BracketedStream {
  public:
    using Ch = char;
    BracketedStream(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    Ch Peek() const
    {
        if (m_opened == 0)
            return '[';
        if (m_at < m_end)
            return *m_at;
        return m_closed ? '\0' : ']';
    }
    Ch Take()
    {
        const Ch c = Peek();
        if (m_opened == 0)
            m_opened = 1;
        else if (m_at < m_end)
            ++m_at;
        else
            m_closed = true;
        ++m_taken;
        return c;
    }
    std::size_t Tell() const { return m_taken; }
    // Writing is never asked of an input stream outside in-place parsing.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

  private:
    const char* m_at;
    const char* m_end;
    int m_opened = 0;
    bool m_closed = false;
    std::size_t m_taken = 0;
};

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Runs `work(i)` for every i below `count`, side by side.
template <typename Work> void sideBySide(std::size_t count, Work work)
{
    ParallelRun::indexes(ParallelPool::shared(), qsizetype(count),
                         [&work](qsizetype i) { work(std::size_t(i)); });
}

// Commas this many levels or more above a segment's start are not followed: no library
// document nests that deep between two line breaks.
constexpr int kFollowedLevels = 8;

// The bytes the cut pass looks at; it passes over all others.
constexpr std::array<bool, 256> kStructural = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view(R"("{}[],)"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// One segment of a document, read from a point outside any string (a line break: a raw one is
// never inside a string) without knowing how deep in the document that point lies. For each
// depth at or above the start it counts the commas and picks some, `spacing` bytes apart, as
// cuts; once the depth at the start is known, the commas of the top-level array are among them.
struct SegmentScan {
    struct Cut {
        qsizetype at = 0;
        qsizetype commasBefore = 0; // at the same depth, earlier in the segment
    };
    struct Level {
        std::vector<Cut> cuts;
        qsizetype commas = 0;
        qsizetype lastCut = 0;
    };

    bool stringsClose = true; // every string opened in the segment closes in it
    int depthChange = 0;
    int lowest = 0;                            // relative to the start
    std::array<Level, kFollowedLevels> levels; // [k]: k levels above the start

    SegmentScan(const char* text, qsizetype from, qsizetype to, qsizetype spacing, qsizetype lastCut)
    {
        for (Level& level : levels)
            level.lastCut = lastCut;
        int depth = 0;
        for (qsizetype at = from; at < to; ++at) {
            const auto c = static_cast<unsigned char>(text[at]);
            if (!kStructural[c])
                continue;
            switch (c) {
            case '"':
                // To the closing quote: the next one not escaped by an odd run of backslashes.
                for (;;) {
                    const void* quote = std::memchr(text + at + 1, '"', std::size_t(to - at - 1));
                    if (!quote) {
                        stringsClose = false;
                        return;
                    }
                    at = static_cast<const char*>(quote) - text;
                    qsizetype slashes = 0;
                    while (text[at - 1 - slashes] == '\\')
                        ++slashes;
                    if (slashes % 2 == 0)
                        break;
                }
                break;
            case '{':
            case '[':
                ++depth;
                break;
            case '}':
            case ']':
                lowest = std::min(lowest, --depth);
                break;
            case ',':
                if (depth <= 0 && -depth < kFollowedLevels) {
                    Level& level = levels[std::size_t(-depth)];
                    if (at - level.lastCut >= spacing) {
                        level.cuts.push_back({at, level.commas});
                        level.lastCut = at;
                    }
                    ++level.commas;
                }
                break;
            default:
                break;
            }
        }
        depthChange = depth;
    }
};

// A stretch of records of a large document's top-level array, between two cuts.
struct Stretch {
    qsizetype from = 0;    // after the cut before it (the opening bracket or a comma)
    qsizetype to = 0;      // the cut after it (a comma or the closing bracket)
    qsizetype records = 0; // as the cut pass counted them
};

// A large document's top-level array cut into stretches of whole records, about as many as
// twice the threads, each to be read as an array of its own; empty when the document is small
// or not plainly shaped. The cut pass reads segments of the document side by side, each from a
// line break. The cuts need no trust: a stretch cut anywhere but between two records, or
// holding another number of records than counted, fails to read as such an array, and the
// caller then reads the document as a whole.
std::vector<Stretch> stretchesOf(const QByteArray& data)
{
    constexpr qsizetype kLargeDocument = 8 * 1024 * 1024;
    const int threads = QThread::idealThreadCount();
    if (data.size() < kLargeDocument || threads < 2)
        return {};
    const int parts = std::min(2 * threads, 16);
    const char* text = data.constData();
    qsizetype open = 0;
    while (open < data.size() && isJsonSpace(text[open]))
        ++open;
    qsizetype close = data.size() - 1;
    while (close > open && isJsonSpace(text[close]))
        --close;
    if (close <= open || text[open] != '[' || text[close] != ']')
        return {};

    // The segments: the first from the opening bracket, each other from the first line break
    // after its even share; a document without line breaks is one segment.
    std::vector<qsizetype> starts{open + 1};
    for (int i = 1; i < parts; ++i) {
        const qsizetype share = std::max(open + 1 + (close - open - 1) * i / parts, starts.back());
        const void* lineBreak = std::memchr(text + share, '\n', std::size_t(close - share));
        starts.push_back(lineBreak ? static_cast<const char*>(lineBreak) - text : close);
    }
    starts.push_back(close);
    const qsizetype spacing = (close - open) / parts;
    std::vector<std::optional<SegmentScan>> scans(static_cast<std::size_t>(parts));
    sideBySide(scans.size(), [&](std::size_t i) {
        // No cut right after the opening bracket: the first stretch starts there already.
        const qsizetype lastCut = i == 0 ? starts[0] : starts[i] - spacing;
        scans[i].emplace(text, starts[i], starts[i + 1], spacing, lastCut);
    });

    // Joined in order: the depth at each segment's start tells which of its levels is the
    // top-level array's, whose commas are counted across the document.
    std::vector<Stretch> stretches;
    qsizetype from = open + 1;
    qsizetype commas = 0;   // top-level commas before the segment
    qsizetype lastCut = -1; // the index of the last cut among them; -1 for the opening bracket
    int depth = 1;
    for (const std::optional<SegmentScan>& scan : scans) {
        const int level = depth - 1;
        if (!scan->stringsClose || level < 0 || level >= kFollowedLevels || depth + scan->lowest < 1)
            return {};
        const SegmentScan::Level& topLevel = scan->levels[std::size_t(level)];
        for (const SegmentScan::Cut& cut : topLevel.cuts) {
            const qsizetype index = commas + cut.commasBefore;
            stretches.push_back({from, cut.at, index - lastCut});
            from = cut.at + 1;
            lastCut = index;
        }
        commas += topLevel.commas;
        depth += scan->depthChange;
    }
    if (depth != 1 || stretches.empty())
        return {};
    stretches.push_back({from, close, commas - lastCut});
    return stretches;
}

BracketedStream streamOf(const QByteArray& data, const Stretch& stretch)
{
    return BracketedStream(data.constData() + stretch.from, data.constData() + stretch.to);
}

// A large plain document read in stretches side by side, each into its own part of one list;
// nullopt when any stretch is not taken, so the sequential pass reads (or refuses) the
// document as a whole.
std::optional<QList<Game>> readInStretches(const QByteArray& data)
{
    const std::vector<Stretch> stretches = stretchesOf(data);
    if (stretches.empty())
        return std::nullopt;
    std::vector<qsizetype> firsts; // each stretch's first record in the list
    qsizetype total = 0;
    for (const Stretch& stretch : stretches) {
        firsts.push_back(total);
        total += stretch.records;
    }
    // No record the reader takes is shorter: a count beyond the document's room for them is not
    // a list of games, and must not size one.
    constexpr qsizetype kShortestRecord = 124;
    if (total > data.size() / kShortestRecord)
        return std::nullopt;
    QList<Game> games = defaultGames(total, stretches.size());
    Game* const list = games.data();
    std::vector<char> taken(stretches.size());
    sideBySide(stretches.size(), [&](std::size_t i) {
        // The stretch's texts take about as many bytes as its JSON text.
        MemoryTuning::readyThreadHeap(std::size_t(stretches[i].to - stretches[i].from) * 3);
        BracketedStream stream = streamOf(data, stretches[i]);
        GameListHandler handler(std::span<Game>(list + firsts[i], std::size_t(stretches[i].records)));
        taken[i] = parse(stream, handler) && handler.finished();
    });
    if (!std::all_of(taken.begin(), taken.end(), [](char t) { return t; }))
        return std::nullopt;
    return games;
}

// The stretches' element counts added up, each checked against the cut pass; nullopt when any
// stretch is not taken.
std::optional<qsizetype> countInStretches(const QByteArray& data)
{
    const std::vector<Stretch> stretches = stretchesOf(data);
    if (stretches.empty())
        return std::nullopt;
    std::vector<char> taken(stretches.size());
    sideBySide(stretches.size(), [&](std::size_t i) {
        BracketedStream stream = streamOf(data, stretches[i]);
        ElementCounter counter;
        taken[i] = parse(stream, counter) && counter.count() == stretches[i].records;
    });
    if (!std::all_of(taken.begin(), taken.end(), [](char t) { return t; }))
        return std::nullopt;
    return std::accumulate(stretches.begin(), stretches.end(), qsizetype{0},
                           [](qsizetype sum, const Stretch& stretch) { return sum + stretch.records; });
}

} // namespace

QList<Game> defaultGames(qsizetype count, std::size_t parts)
{
    QList<Game> games;
    if (count <= 0)
        return games;
    games.reserve(count);
    // The reserved storage holds no games yet: its bytes are plain memory until built on.
    char* const storage = reinterpret_cast<char*>(games.data());
    const std::size_t bytes = std::size_t(count) * sizeof(Game);
    MemoryTuning::preferHugePages(storage, bytes);
    sideBySide(parts, [&](std::size_t i) {
        const std::size_t from = bytes * i / parts;
        std::memset(storage + from, 0, bytes * (i + 1) / parts - from);
    });
    games.resize(count);
    return games;
}

std::optional<QList<Game>> read(const QByteArray& data, QString* errorText, qsizetype* syntaxErrorOffset,
                                qsizetype* failedRecord)
{
    if (syntaxErrorOffset)
        *syntaxErrorOffset = -1;
    if (failedRecord)
        *failedRecord = -1;
    // Neither a byte-order mark (the cut pass wants the bracket first) nor a NUL byte (a stretch
    // holding one fails) gets past the stretches.
    if (std::optional<QList<Game>> games = readInStretches(data))
        return games;
    if (suitsStreamingPass(data)) {
        rapidjson::MemoryStream stream = streamOf(data);
        GameListHandler handler([&stream] { return stream.Tell(); }, data.size());
        if (parse(stream, handler) && handler.finished())
            return handler.takeGames();
    }
    return readWithTree(data, errorText, syntaxErrorOffset, failedRecord);
}

std::optional<qsizetype> countElements(const QByteArray& data)
{
    if (const std::optional<qsizetype> count = countInStretches(data))
        return count;
    if (suitsStreamingPass(data)) {
        rapidjson::MemoryStream stream = streamOf(data);
        ElementCounter counter;
        if (parse(stream, counter))
            return counter.count();
    }
    // What the streaming pass refuses, the tree decoder may still take (a lone surrogate escape).
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isArray())
        return std::nullopt;
    return document.array().size();
}

std::optional<QList<Game>> readWithTree(const QByteArray& data, QString* errorText,
                                        qsizetype* syntaxErrorOffset, qsizetype* failedRecord)
{
    if (syntaxErrorOffset)
        *syntaxErrorOffset = -1;
    if (failedRecord)
        *failedRecord = -1;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (errorText)
            *errorText = parseError.errorString();
        if (syntaxErrorOffset)
            *syntaxErrorOffset = parseError.offset;
        return std::nullopt;
    }
    if (!doc.isArray()) {
        if (errorText)
            *errorText = QStringLiteral("the document is not a JSON array");
        return std::nullopt;
    }
    JsonDecodeError error;
    qsizetype index = -1;
    auto games = gamesFromJson(doc.array(), &error, &index);
    if (!games && errorText)
        *errorText = QStringLiteral("record %1: %2").arg(index + 1).arg(error.description());
    if (!games && failedRecord)
        *failedRecord = index;
    return games;
}

} // namespace GameListReader
