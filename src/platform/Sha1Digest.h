#pragma once

#include <QString>

#include <cstddef>

struct evp_md_ctx_st;

// Streaming SHA-1 through OpenSSL, which uses the processor's SHA instructions where
// there are any (about twice the speed of QCryptographicHash here).
class Sha1Digest {
  public:
    Sha1Digest();
    ~Sha1Digest();
    Sha1Digest(const Sha1Digest&) = delete;
    Sha1Digest& operator=(const Sha1Digest&) = delete;

    // False when the digest could not be set up or a step failed; the result is then empty.
    bool ok() const { return m_ok; }
    void update(const char* data, std::size_t size);
    // 40 lower-case hexadecimal digits; empty after a failure. Ends the digest.
    QString hexResult();

  private:
    evp_md_ctx_st* m_context = nullptr;
    bool m_ok = false;
};
