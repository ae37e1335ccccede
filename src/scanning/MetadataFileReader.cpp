#include "scanning/MetadataFileReader.h"

#include "core/Utf8Escapes.h"

#include <QHash>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <limits>
#include <string_view>

namespace MetadataFileReader {

namespace {

using rapidjson::SizeType;

// UTF-8 checked, no recursion however deep the file.
constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

// Below the tree decoder's own nesting limit, so a file it refuses for depth is left to it.
constexpr int kMaxSkippedDepth = 512;

// Builds the entries as the parser reports them. Any event it cannot take exactly as the tree
// decoder would stops the parse (returns false).
class CatalogueHandler {
  public:
    bool Null() { return scalar(Kind::null); }
    bool Bool(bool) { return scalar(Kind::value); }
    bool Int(int value) { return number(value); }
    bool Uint(unsigned value) { return number(value); }
    bool Int64(int64_t value)
    {
        // The tree decoder cannot tell the minimum from text below the range.
        return value != std::numeric_limits<qint64>::min() ? number(value) : false;
    }
    bool Uint64(uint64_t value)
    {
        return value <= static_cast<uint64_t>(std::numeric_limits<qint64>::max())
                   ? number(static_cast<qint64>(value))
                   : false;
    }
    // A fraction or an exponent, which the tree decoder reads through a double: a known key's
    // value is then left to it.
    bool Double(double) { return scalar(Kind::value); }
    bool RawNumber(const char*, SizeType, bool) { return false; }

    bool String(const char* text, SizeType length, bool)
    {
        if (Utf8Escapes::hasLoneSurrogate(text, length))
            return false;
        if (m_skipDepth > 0)
            return true;
        switch (m_state) {
        case State::topMember:
            if (m_topField == TopField::version) {
                m_version = QString::fromUtf8(text, length);
                m_state = State::top;
                return true;
            }
            return m_topField == TopField::other ? endSkippedTop() : false;
        case State::member:
            if (!m_field)
                return endMember();
            if (!m_field->text)
                return false;
            m_entry.*m_field->text =
                m_field->repeats ? shared(text, length) : QString::fromUtf8(text, length);
            return endMember();
        default:
            return false;
        }
    }

    bool Key(const char* text, SizeType length, bool)
    {
        if (Utf8Escapes::hasLoneSurrogate(text, length))
            return false;
        if (m_skipDepth > 0)
            return true;
        const std::string_view key(text, length);
        switch (m_state) {
        case State::top:
            if (key == "version")
                return takeTop(TopField::version, m_hasVersion);
            if (key == "games")
                return takeTop(TopField::games, m_hasGames);
            m_topField = TopField::other;
            m_state = State::topMember;
            return true;
        case State::games:
            m_key = QString::fromUtf8(text, length);
            m_state = State::entryStart;
            return true;
        case State::entry: {
            m_field = GameMetadata::jsonField(key);
            if (m_field) {
                // A key given twice: left to the tree decoder.
                const quint32 bit = 1u << (m_field - GameMetadata::jsonFields().data());
                if (m_seenFields & bit)
                    return false;
                m_seenFields |= bit;
            }
            m_state = State::member;
            return true;
        }
        default:
            return false;
        }
    }

    bool StartObject()
    {
        if (m_skipDepth > 0)
            return enterSkipped();
        switch (m_state) {
        case State::start:
            m_state = State::top;
            return true;
        case State::topMember:
            if (m_topField == TopField::games) {
                m_state = State::games;
                return true;
            }
            return m_topField == TopField::other && enterSkipped();
        case State::entryStart:
            m_entry = GameMetadata{};
            m_seenFields = 0;
            m_state = State::entry;
            return true;
        case State::member:
            return !m_field && enterSkipped();
        default:
            return false;
        }
    }
    bool StartArray()
    {
        if (m_skipDepth > 0)
            return enterSkipped();
        if (m_state == State::topMember)
            return m_topField == TopField::other && enterSkipped();
        return m_state == State::member && !m_field && enterSkipped();
    }
    bool EndObject(SizeType)
    {
        if (m_skipDepth > 0)
            return leaveSkipped();
        switch (m_state) {
        case State::entry: {
            // A key given twice: left to the tree decoder.
            const qsizetype before = m_games.size();
            m_games.insert(m_key, std::make_shared<const CatalogueEntry>(std::move(m_entry)));
            m_state = State::games;
            return m_games.size() > before;
        }
        case State::games:
            m_state = State::top;
            return true;
        case State::top:
            m_state = State::done;
            return true;
        default:
            return false;
        }
    }
    bool EndArray(SizeType) { return m_skipDepth > 0 && leaveSkipped(); }

    std::optional<MetadataFile> take()
    {
        if (m_state != State::done || !m_hasVersion || !m_hasGames)
            return std::nullopt;
        return MetadataFile{std::move(m_version), std::move(m_games)};
    }

  private:
    enum class State { start, top, topMember, games, entryStart, entry, member, done };
    enum class TopField { version, games, other };
    enum class Kind { null, number, value };

    bool takeTop(TopField field, bool& seen)
    {
        if (seen)
            return false;
        seen = true;
        m_topField = field;
        m_state = State::topMember;
        return true;
    }

    // A null, a boolean or a number: skipped, or the value of an entry member.
    bool scalar(Kind kind, qint64 value = 0)
    {
        if (m_skipDepth > 0)
            return true;
        if (m_state == State::topMember)
            return m_topField == TopField::other && endSkippedTop();
        if (m_state != State::member)
            return false;
        // Null counts as missing; a whole number fits a number field; any other value of a known
        // key has the wrong type.
        if (m_field && kind == Kind::value)
            return false;
        if (m_field && kind == Kind::number) {
            if (!m_field->number)
                return false;
            m_entry.*m_field->number = value;
        }
        return endMember();
    }
    bool number(qint64 value) { return scalar(Kind::number, value); }

    bool endMember()
    {
        m_state = State::entry;
        return true;
    }
    bool endSkippedTop()
    {
        m_state = State::top;
        return true;
    }
    bool enterSkipped() { return ++m_skipDepth <= kMaxSkippedDepth; }
    bool leaveSkipped()
    {
        if (--m_skipDepth == 0)
            m_state = m_state == State::member ? State::entry : State::top;
        return true;
    }

    // One string per distinct text of a repeating field.
    QString shared(const char* text, SizeType length)
    {
        const QByteArray bytes = QByteArray::fromRawData(text, length);
        const auto found = m_texts.constFind(bytes);
        if (found != m_texts.constEnd())
            return *found;
        const QString value = QString::fromUtf8(bytes);
        m_texts.insert(QByteArray(text, length), value);
        return value;
    }

    State m_state = State::start;
    TopField m_topField = TopField::other;
    int m_skipDepth = 0;
    bool m_hasVersion = false;
    bool m_hasGames = false;
    QString m_version;
    MetadataEntries m_games;
    QString m_key;
    GameMetadata m_entry;
    const GameMetadata::JsonField* m_field = nullptr;
    quint32 m_seenFields = 0;
    QHash<QByteArray, QString> m_texts;
};

} // namespace

std::optional<MetadataFile> readVersioned(const QByteArray& data)
{
    // The streaming pass takes neither a byte-order mark nor a NUL byte: it would stop at the NUL.
    if (data.startsWith("\xEF\xBB\xBF") || data.contains('\0'))
        return std::nullopt;
    CatalogueHandler handler;
    rapidjson::MemoryStream stream(data.constData(), static_cast<std::size_t>(data.size()));
    rapidjson::Reader reader;
    if (reader.Parse<kParseFlags>(stream, handler).IsError())
        return std::nullopt;
    return handler.take();
}

} // namespace MetadataFileReader
