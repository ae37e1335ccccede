/*
 * Feeds data to an OpenSSL digest context; m_ok carries a failure forward, so later updates do
 * nothing and the result is empty.
 */
#include "platform/Sha1Digest.h"

#include <QByteArray>

#include <openssl/evp.h>

Sha1Digest::Sha1Digest() : m_context(EVP_MD_CTX_new())
{
    m_ok = m_context && EVP_DigestInit_ex(m_context, EVP_sha1(), nullptr) == 1;
}

Sha1Digest::~Sha1Digest()
{
    EVP_MD_CTX_free(m_context);
}

void Sha1Digest::update(const char* data, std::size_t size)
{
    if (m_ok && size > 0)
        m_ok = EVP_DigestUpdate(m_context, data, size) == 1;
}

QString Sha1Digest::hexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_context, digest, &length) != 1 || length != 20) {
        m_ok = false;
        return {};
    }
    // The context is finished, so further updates are ignored and a second call returns empty.
    m_ok = false;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}
