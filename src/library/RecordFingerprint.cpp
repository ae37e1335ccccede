/*
 * Reduces each game of a list to its id and a digest of its serialized fields, so that lists can
 * be compared by their prints alone. The list is split into ranges run through a shared pool. Each
 * range has its own serializer and digester, and the bytes of a record go from the first into the
 * second. A print lands in the slot of its game's index, which keeps list order however the ranges
 * are scheduled. One failed digest voids the whole result.
 */
#include "library/RecordFingerprint.h"

#include "platform/ParallelPool.h"
#include "platform/ParallelRun.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Every field in a fixed order, each text and list led by its length and each optional by
// its presence, so two different records never give the same bytes.
class RecordBytes {
  public:
    // Returns a reference to the object's own buffer, so the bytes last only until the next call.
    // A field left out here could change without changing the print.
    const std::string& of(const Game& g)
    {
        m_bytes.clear();
        add(g.id);
        add(g.titolo);
        add(g.anno);
        add(g.sviluppatore);
        add(g.voto);
        add(g.votoStelle);
        add(g.famitsuScore);
        add(g.votoFamitsu);
        add(g.descrizione);
        add(g.immagine);
        add(g.video);
        add(g.rom);
        add(g.core);
        add(g.system);
        add(g.romSHA1);
        add(g.romSHA1s);
        add(g.canonicalTitle);
        add(g.variants);
        add(g.titoloOriginale);
        add(g.dataPubblicazione);
        add(g.genere);
        add(g.tema);
        add(g.origine);
        add(g.sviluppo);
        add(g.pubblicazione);
        add(g.modalita);
        add(g.completato);
        add(g.lastOpened);
        add(g.openCount);
        add(g.totalPlayTimeSeconds);
        add(g.favorite);
        add(g.userEdited);
        add(g.source);
        add(g.note);
        return m_bytes;
    }

  private:
    // Copies the value's memory as it stands, so it suits only types without padding or pointers.
    template <typename T> void addRaw(const T& value)
    {
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }

    void add(bool value) { addRaw(value); }
    void add(qint64 value) { addRaw(value); }
    // The bits, so that values the text tells apart (0 and -0) differ here too.
    void add(double value) { addRaw(value); }
    void add(const QUuid& id) { addRaw(id); }
    void add(const QString& text)
    {
        // The length keeps neighbouring texts apart: "ab" then "c" would otherwise give the same
        // bytes as "a" then "bc". It counts UTF-16 units, hence the factor for the byte size
        // below.
        addRaw(text.size());
        m_bytes.append(reinterpret_cast<const char*>(text.constData()), size_t(text.size()) * sizeof(QChar));
    }
    // The instant, which is what the text holds.
    void add(const QDateTime& date)
    {
        add(date.isValid());
        if (date.isValid())
            add(date.toMSecsSinceEpoch());
    }
    void add(const GameVariant& variant)
    {
        add(variant.id);
        add(variant.label);
        add(variant.rom);
        add(variant.core);
        add(variant.system);
    }
    template <typename T> void add(const QList<T>& list)
    {
        addRaw(list.size());
        for (const T& item : list)
            add(item);
    }
    // An unset text gives a lone false flag, while a set but empty one gives true and a zero
    // length, so the two differ.
    template <typename T> void add(const std::optional<T>& value)
    {
        add(value.has_value());
        if (value)
            add(*value);
    }

    std::string m_bytes;
};

// SHA-1 through OpenSSL (the processor's SHA instructions where there are any), cut to 128 bits.
class Digester {
  public:
    Digester() : m_md(EVP_MD_fetch(nullptr, "SHA1", nullptr)), m_context(EVP_MD_CTX_new()) {}
    ~Digester()
    {
        EVP_MD_CTX_free(m_context);
        EVP_MD_free(m_md);
    }
    // A copy would free the same OpenSSL handles a second time.
    Digester(const Digester&) = delete;
    Digester& operator=(const Digester&) = delete;

    // Nothing when a step fails.
    std::optional<std::array<unsigned char, 16>> digest(const std::string& bytes)
    {
        unsigned char full[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        std::array<unsigned char, 16> cut{};
        // The constructor's handles may be null and are checked here first. Init starts the reused
        // context afresh for each record. SHA-1 yields 20 bytes, of which the first 16 are kept.
        if (!m_md || !m_context || EVP_DigestInit_ex(m_context, m_md, nullptr) != 1 ||
            EVP_DigestUpdate(m_context, bytes.data(), bytes.size()) != 1 ||
            EVP_DigestFinal_ex(m_context, full, &length) != 1 || length < cut.size())
            return std::nullopt;
        std::memcpy(cut.data(), full, cut.size());
        return cut;
    }

  private:
    EVP_MD* m_md;
    EVP_MD_CTX* m_context;
};

} // namespace

std::optional<std::vector<RecordFingerprint>> fingerprints(const QList<Game>& games)
{
    constexpr qsizetype kBlock = 2048;
    // Sized up front so that threads write to separate elements without a lock.
    std::vector<RecordFingerprint> prints(size_t(games.size()));
    std::atomic<bool> failed = false;
    ParallelRun::ranges(
        ParallelPool::shared(), games.size(),
        [&](qsizetype start, qsizetype end) {
            RecordBytes bytes;
            Digester digester;
            // The shared flag also stops the other ranges early, since one failure already decides
            // the result.
            for (qsizetype i = start; i < end && !failed; ++i) {
                const auto digest = digester.digest(bytes.of(games[i]));
                if (!digest)
                    failed = true;
                else
                    prints[size_t(i)] = {games[i].id, *digest};
            }
        },
        kBlock);
    // After a failure some slots may still hold default prints, so the vector is not handed out.
    if (failed)
        return std::nullopt;
    return prints;
}
