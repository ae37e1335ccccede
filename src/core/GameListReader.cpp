#include "core/GameListReader.h"

#include "core/JsonReader.h"
#include "core/ReferenceDate.h"
#include "core/Utf8Escapes.h"

#include <QAnyStringView>
#include <QHash>
#include <QJsonDocument>
#include <QThread>
#include <QUtf8StringView>
#include <QtConcurrent/QtConcurrentMap>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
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
        if (error != std::errc() || stop != end || value == std::numeric_limits<qint64>::min())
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
    // `consumed` tells how many bytes of the document, `size` bytes long, were read so far.
    GameListHandler(std::function<std::size_t()> consumed, qsizetype size)
        : m_consumed(std::move(consumed)), m_size(size)
    {
    }

    bool finished() const { return m_where == Where::done; }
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
            m_game = &nextGame();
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

    // A new game at the end of the list. Once the first records are read, their length tells
    // how many the rest of the document holds, and the list is made that long at once: growing
    // it record by record would copy it again and again.
    Game& nextGame()
    {
        constexpr qsizetype kSampledRecords = 64;
        if (m_games.size() == kSampledRecords) {
            const auto read = static_cast<qsizetype>(m_consumed());
            const qsizetype perRecord = std::max<qsizetype>(read / kSampledRecords, 1);
            const qsizetype expected = kSampledRecords + (m_size - read) / perRecord;
            m_games.reserve(expected + expected / 16);
        }
        return m_games.emplaceBack();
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
    Game* m_game = nullptr; // the record being read, the list's last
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
    qsizetype size() const { return m_end - m_at + 2; }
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

std::optional<QList<Game>> readRecords(BracketedStream stream)
{
    GameListHandler handler([&stream] { return stream.Tell(); }, stream.size());
    if (parse(stream, handler) && handler.finished())
        return handler.takeGames();
    return std::nullopt;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Where a large document's top-level array can be cut into about `parts` stretches of whole
// records: the start of its first record, the commas between records that end each stretch,
// and its closing bracket. Empty when the document does not have that plain shape (the
// sequential pass then judges it).
QList<qsizetype> recordCuts(const QByteArray& data, int parts)
{
    const char* text = data.constData();
    const qsizetype size = data.size();
    qsizetype at = 0;
    while (at < size && isJsonSpace(text[at]))
        ++at;
    if (at == size || text[at] != '[')
        return {};
    QList<qsizetype> cuts{at + 1};
    const qsizetype stretch = size / parts;
    int depth = 1;
    bool sawRecord = false; // a stretch holds at least one byte that is not space
    for (++at; at < size; ++at) {
        const char c = text[at];
        if (c == '"') {
            // To the closing quote: the next one not escaped by an odd run of backslashes.
            for (;;) {
                const void* quote = std::memchr(text + at + 1, '"', std::size_t(size - at - 1));
                if (!quote)
                    return {};
                at = static_cast<const char*>(quote) - text;
                qsizetype slashes = 0;
                while (text[at - 1 - slashes] == '\\')
                    ++slashes;
                if (slashes % 2 == 0)
                    break;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                break;
        } else if (c == ',' && depth == 1) {
            if (!sawRecord)
                return {};
            if (at - cuts.last() >= stretch) {
                cuts.append(at);
                sawRecord = false;
                continue;
            }
        }
        if (!isJsonSpace(c))
            sawRecord = true;
    }
    if (at >= size || depth != 0 || !sawRecord)
        return {};
    for (qsizetype rest = at + 1; rest < size; ++rest)
        if (!isJsonSpace(text[rest]))
            return {};
    cuts.append(at);
    return cuts;
}

// What `read(stretch)` gives for each stretch of a large plain document, side by side, in
// order; empty when the document is small or not plainly shaped.
template <typename Read> auto eachStretch(const QByteArray& data, Read read)
{
    using Result = decltype(read(BracketedStream(nullptr, nullptr)));
    std::vector<Result> results;
    constexpr qsizetype kLargeDocument = 8 * 1024 * 1024;
    const int parts = std::min(QThread::idealThreadCount(), 8);
    if (data.size() < kLargeDocument || parts < 2)
        return results;
    const QList<qsizetype> cuts = recordCuts(data, parts);
    if (cuts.size() < 3)
        return results;
    results.resize(static_cast<std::size_t>(cuts.size() - 1));
    std::vector<std::size_t> indexes(results.size());
    std::iota(indexes.begin(), indexes.end(), std::size_t{0});
    QtConcurrent::blockingMap(indexes, [&](std::size_t i) {
        // Each cut but the first is the comma (or bracket) that ends the stretch before it.
        const qsizetype from = i == 0 ? cuts[0] : cuts[qsizetype(i)] + 1;
        results[i] =
            read(BracketedStream(data.constData() + from, data.constData() + cuts[qsizetype(i) + 1]));
    });
    return results;
}

// A large plain document read in stretches side by side, joined in order; nullopt when any
// stretch is not taken, so the sequential pass reads (or refuses) the document as a whole.
std::optional<QList<Game>> readInStretches(const QByteArray& data)
{
    std::vector<std::optional<QList<Game>>> stretches = eachStretch(data, readRecords);
    if (stretches.empty())
        return std::nullopt;
    qsizetype total = 0;
    for (const std::optional<QList<Game>>& games : stretches) {
        if (!games)
            return std::nullopt;
        total += games->size();
    }
    QList<Game> games;
    games.reserve(total);
    for (std::optional<QList<Game>>& stretch : stretches) {
        std::move(stretch->begin(), stretch->end(), std::back_inserter(games));
        stretch.reset();
    }
    return games;
}

} // namespace

std::optional<QList<Game>> read(const QByteArray& data, QString* errorText)
{
    if (suitsStreamingPass(data)) {
        if (std::optional<QList<Game>> games = readInStretches(data))
            return games;
        rapidjson::MemoryStream stream = streamOf(data);
        GameListHandler handler([&stream] { return stream.Tell(); }, data.size());
        if (parse(stream, handler) && handler.finished())
            return handler.takeGames();
    }
    return readWithTree(data, errorText);
}

std::optional<qsizetype> countElements(const QByteArray& data)
{
    if (suitsStreamingPass(data)) {
        const std::vector<std::optional<qsizetype>> stretches =
            eachStretch(data, [](BracketedStream stream) -> std::optional<qsizetype> {
                ElementCounter counter;
                if (parse(stream, counter))
                    return counter.count();
                return std::nullopt;
            });
        if (!stretches.empty() &&
            std::all_of(stretches.begin(), stretches.end(), [](const auto& c) { return c.has_value(); }))
            return std::accumulate(stretches.begin(), stretches.end(), qsizetype{0},
                                   [](qsizetype sum, const std::optional<qsizetype>& c) { return sum + *c; });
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

std::optional<QList<Game>> readWithTree(const QByteArray& data, QString* errorText)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (errorText)
            *errorText = parseError.errorString();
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
        *errorText = QStringLiteral("record %1: %2").arg(index).arg(error.description());
    return games;
}

} // namespace GameListReader
