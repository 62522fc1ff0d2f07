/*
 * Builds a deterministic Ed25519 key pair with libsodium, so the same seed character gives the
 * same keys in every run, and signs the SHA-256 digest of an archive rather than the archive
 * itself.
 */
#include "release_signing.h"

#include <QCryptographicHash>
#include <sodium.h>

TestReleaseKey::TestReleaseKey(char seed)
    : m_public(crypto_sign_PUBLICKEYBYTES, '\0'), m_secret(crypto_sign_SECRETKEYBYTES, '\0')
{
    // The seed is that one character repeated to libsodium's seed length.
    const QByteArray seedBytes(crypto_sign_SEEDBYTES, seed);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(m_public.data()),
                             reinterpret_cast<unsigned char*>(m_secret.data()),
                             reinterpret_cast<const unsigned char*>(seedBytes.constData()));
}

QString TestReleaseKey::digestHex(const QByteArray& archive)
{
    return QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
}

QString TestReleaseKey::sign(const QByteArray& archive) const
{
    return signDigest(QCryptographicHash::hash(archive, QCryptographicHash::Sha256));
}

QString TestReleaseKey::signDigest(const QByteArray& digest) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(digest.constData()), digest.size(),
                         reinterpret_cast<const unsigned char*>(m_secret.constData()));
    // The detached signature goes back base64 encoded.
    return QString::fromLatin1(signature.toBase64());
}
