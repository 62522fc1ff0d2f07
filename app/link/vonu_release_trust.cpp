/*
 * Checks release archives. VonuDigest streams bytes through an OpenSSL SHA-256 context, and
 * vonuFileDigest feeds it a file in 1 MiB pieces. vonuReleaseTrusted accepts a digest only when it
 * equals the published hex and libsodium verifies the Ed25519 detached signature of it under the
 * release key.
 */
#include "vonu_release_trust.h"

#include <QFile>
#include <openssl/evp.h>
#include <sodium.h>

QByteArray vonuReleasePublicKey()
{
    // Set by the build (LUMBREL_RELEASE_PUBLIC_KEY, or the demo key in demo
    // builds); validated when the build is configured.
    static const QByteArray key = QByteArray::fromHex(LUMBREL_RELEASE_PUBLIC_KEY);
    return key;
}

// Holds the OpenSSL context so the header needs no OpenSSL types; the destructor frees both.
struct VonuDigest::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
};

VonuDigest::VonuDigest() : m_context(new Context)
{
    EVP_DigestInit_ex(m_context->md, EVP_sha256(), nullptr);
}

VonuDigest::~VonuDigest()
{
    EVP_MD_CTX_free(m_context->md);
    delete m_context;
}

void VonuDigest::add(QByteArrayView bytes)
{
    EVP_DigestUpdate(m_context->md, bytes.data(), size_t(bytes.size()));
}

QByteArray VonuDigest::result()
{
    // Sized for the largest digest OpenSSL makes, then cut to the length it reports, 32 bytes for
    // SHA-256; a failed final step gives an empty array.
    QByteArray digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (!EVP_DigestFinal_ex(m_context->md, reinterpret_cast<unsigned char*>(digest.data()), &length))
        return {};
    digest.truncate(int(length));
    return digest;
}

QByteArray vonuFileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    VonuDigest digest;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qint64 read; (read = file.read(piece.data(), piece.size())) > 0;)
        digest.add(QByteArrayView(piece.constData(), read));
    // The loop ends on 0 at the end of the file or on -1 after a read error; after an error the
    // partial digest is dropped and the result is empty.
    return file.error() == QFileDevice::NoError ? digest.result() : QByteArray();
}

bool vonuReleaseTrusted(const QByteArray& digest, const QString& publishedHex, const QString& signatureBase64,
                        const QByteArray& publicKey)
{
    // Initialised once per process; if libsodium cannot start, nothing is trusted.
    static const bool ready = sodium_init() >= 0;
    if (!ready || digest.size() != crypto_hash_sha256_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // Compared as text: the catalogue writes the digest in lowercase.
    if (publishedHex != QString::fromLatin1(digest.toHex()))
        return false;
    const auto signature = QByteArray::fromBase64Encoding(signatureBase64.toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    // Strict decoding: any base64 error, or a length other than the 64 signature bytes, refuses
    // the signature before verification.
    if (!signature || signature.decoded.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
                                       reinterpret_cast<const unsigned char*>(digest.constData()),
                                       digest.size(),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
           == 0;
}
