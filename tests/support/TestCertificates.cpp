/*
 * Makes a self-signed authority and a server certificate signed by it, in memory with OpenSSL, and
 * returns them as PEM with the server's key. The authority is made first because its certificate
 * and key are needed to sign the server's. Smart pointers free the keys and certificates after
 * pemOf has copied out their text.
 */
#include "support/TestCertificates.h"

#include <QFile>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

Key makeKey()
{
    return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
}

// The context names issuer and subject so that a value such as "hash" can be worked out from the
// certificate itself; its public key must therefore be set before. X509_add_ext stores a copy, so
// the extension is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

Certificate makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer,
                            EVP_PKEY* issuerKey, bool authority)
{
    Certificate certificate(X509_new(), &X509_free);
    X509* const made = certificate.get();
    // X.509 counts versions from zero: 2 means version 3, the one that has extensions.
    X509_set_version(made, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made), serial);
    X509_gmtime_adj(X509_getm_notBefore(made), -3600);
    X509_gmtime_adj(X509_getm_notAfter(made), 24 * 3600);
    X509_set_pubkey(made, key);
    X509_NAME* name = X509_get_subject_name(made);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // Without an issuer the certificate names itself as issuer, and its own key signs it below.
    X509* const signer = issuer ? issuer : made;
    X509_set_issuer_name(made, X509_get_subject_name(signer));
    if (authority) {
        addExtension(made, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(made, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(made, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(made, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(made, signer, NID_ext_key_usage, "serverAuth");
    }
    addExtension(made, signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above.
    X509_sign(made, issuerKey ? issuerKey : key, EVP_sha256());
    return certificate;
}

QByteArray pemOf(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own buffer, so the bytes are copied before BIO_free.
    QByteArray pem(data, length);
    BIO_free(bio);
    return pem;
}

QByteArray pemOf(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, length);
    BIO_free(bio);
    return pem;
}

} // namespace

TestCertificates TestCertificates::make()
{
    const Key authorityKey = makeKey();
    const Certificate authority =
        makeCertificate(authorityKey.get(), "Zorvane Test Authority", 1, nullptr, nullptr, true);
    const Key serverKey = makeKey();
    const Certificate server =
        makeCertificate(serverKey.get(), "127.0.0.1", 2, authority.get(), authorityKey.get(), false);
    return TestCertificates{pemOf(authority.get()), pemOf(server.get()), pemOf(serverKey.get())};
}

bool TestCertificates::writeAuthority(const QString& path) const
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(authorityPem) == authorityPem.size();
}
