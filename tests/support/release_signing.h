#pragma once

#include <QByteArray>
#include <QString>

// Signs release archives as the maker does (SHA-256, then Ed25519 over the
// raw digest), with a key pair of the tests' own made from `seed`.
class TestReleaseKey {
public:
    explicit TestReleaseKey(char seed = 't');
    QByteArray publicKey() const { return m_public; }
    // The catalogue's "sha256" and "sig" of `archive`.
    static QString digestHex(const QByteArray& archive);
    QString sign(const QByteArray& archive) const;
    // The same from the archive's 32 digest bytes.
    QString signDigest(const QByteArray& digest) const;

private:
    QByteArray m_public;
    QByteArray m_secret;
};
