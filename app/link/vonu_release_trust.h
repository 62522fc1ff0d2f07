#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Whether a release archive is the one the maker published: its SHA-256 is
// the catalogue's "sha256" and the catalogue's "sig" is the maker's Ed25519
// signature of that digest. Nothing is unpacked or started otherwise.

// The release public key this build trusts (32 bytes), from the build
// setting; empty when the build carries none, and then nothing is trusted.
QByteArray vonuReleasePublicKey();

// A SHA-256 fed piece by piece. It runs on the processor's SHA instructions
// where there are some (QCryptographicHash in Qt 6.4 does not, and would be
// slower than the download it checks).
class VonuDigest {
public:
    VonuDigest();
    ~VonuDigest();
    VonuDigest(const VonuDigest&) = delete;
    VonuDigest& operator=(const VonuDigest&) = delete;

    void add(QByteArrayView bytes);
    // The 32 digest bytes; nothing may be added afterwards.
    QByteArray result();

private:
    struct Context;
    Context* m_context;
};

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray vonuFileDigest(const QString& path);

// `digest` (32 raw bytes) matches `publishedHex` (64 lowercase hex digits)
// and `signatureBase64` is a valid signature of it under `publicKey`.
bool vonuReleaseTrusted(const QByteArray& digest, const QString& publishedHex, const QString& signatureBase64,
                        const QByteArray& publicKey);
