/*
 * Derives Ed25519 signing keys from a 32-byte seed with libsodium, signs the SHA-256 digest of
 * release archives, and builds the uncompressed zip archives the demo serves. A seed comes either
 * from demoReleaseSeed, which hashes a fixed phrase, or from the hex that parseReleaseSeed
 * accepts. Every call that needs a key rebuilds a KeyPair from the seed, and its destructor wipes
 * the secret half. signedRelease ties these together: it fills a Release with the archive, its hex
 * digest and its base64 signature, and demoReleases and addLinuxRelease feed it their archives.
 */
#include "release.h"

#include "crypto.h"

#include <sodium.h>
#include <zlib.h>

#include <cctype>

namespace lumbrel {

ReleaseSeed demoReleaseSeed()
{
    // The seed is the 32-byte SHA-256 of this phrase, so every call and every build yields the
    // same seed and therefore the same key pair.
    static const std::string phrase = "lumbrel demo release key";
    ReleaseSeed seed;
    crypto_hash_sha256(seed.data(), reinterpret_cast<const unsigned char *>(phrase.data()), phrase.size());
    return seed;
}

std::optional<ReleaseSeed> parseReleaseSeed(std::string_view hex)
{
    // White space is trimmed at both ends before the length check, so a seed read from a file with
    // a trailing newline still parses.
    while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.front())))
        hex.remove_prefix(1);
    while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.back())))
        hex.remove_suffix(1);
    ReleaseSeed seed;
    size_t len = 0;
    const char *end = nullptr;
    // Exactly 64 characters must remain, and end and len both confirm that every one was consumed
    // as hex into all 32 bytes; a stray non-hex character leaves end short of the tail and the
    // seed is refused.
    if (hex.size() != 64 ||
        sodium_hex2bin(seed.data(), seed.size(), hex.data(), hex.size(), nullptr, &len, &end) != 0 ||
        len != seed.size() || end != hex.data() + hex.size())
        return std::nullopt;
    return seed;
}

namespace {

// crypto_sign_seed_keypair is deterministic, so building a pair fresh from the same seed always
// gives the same keys; the destructor zeroes the secret key so it does not outlive the call that
// needed it.
struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    explicit KeyPair(const ReleaseSeed &seed) { crypto_sign_seed_keypair(pk, sk, seed.data()); }
    ~KeyPair() { sodium_memzero(sk, sizeof sk); }
};

std::string base64(const unsigned char *data, size_t len)
{
    // sodium_base64_ENCODED_LEN counts the terminating NUL, so the buffer is one byte longer than
    // the text; for a 32-byte key that is 45 bytes holding 44 characters.
    std::string out(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, len, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating NUL
    return out;
}

} // namespace

std::string releasePublicKeyHex(const ReleaseSeed &seed)
{
    KeyPair k(seed);
    // Two hex digits per public-key byte plus the NUL that sodium_bin2hex writes: 65 bytes for the
    // 32-byte Ed25519 key, and building the returned string stops at that NUL.
    char hex[sizeof k.pk * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, k.pk, sizeof k.pk);
    return hex;
}

std::string releasePublicKeyBase64(const ReleaseSeed &seed)
{
    KeyPair k(seed);
    return base64(k.pk, sizeof k.pk);
}

// The signature covers the 32-byte digest rather than the archive itself, so a verifier hashes the
// download once and checks the signature over those raw bytes; the 64-byte detached signature
// becomes 88 base64 characters.
std::string signArchiveDigest(const ReleaseSeed &seed, std::string_view archive)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(archive.data()), archive.size());
    KeyPair k(seed);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, k.sk);
    return base64(sig, sizeof sig);
}

// Each file is written as a local header, its name and its raw bytes, while a matching central
// directory entry that records that header's offset is collected on the side; after the last file,
// the central directory and an end record pointing at it are appended. The fields hold only 16 and
// 32 bits and no zip64 records are written, so the archive must stay under 4 GiB and under 65536
// files.
std::string storedZip(const std::vector<std::pair<std::string, std::string>> &files)
{
    std::string out, central;
    // Zip integers are little-endian: u16 writes the low byte first and u32 the low half first, so
    // 0x0102 becomes the bytes 02 01.
    auto u16 = [](std::string &s, uint16_t v) { s.push_back(char(v & 0xff)), s.push_back(char(v >> 8)); };
    auto u32 = [&](std::string &s, uint32_t v) { u16(s, uint16_t(v & 0xffff)), u16(s, uint16_t(v >> 16)); };
    constexpr uint16_t kDate = 0x5021; // 2020-01-01, so the same files make the same bytes
    for (const auto &[name, data] : files) {
        // zlib's crc32 seeded with 0 gives the checksum of the whole file that both the local
        // header and the central entry carry.
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
        // This is taken before the header is written, so the central entry can point back at where
        // the header starts; the first file's offset is 0.
        const uint32_t offset = uint32_t(out.size());
        u32(out, 0x04034b50), u16(out, 10), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, kDate);
        // The method is stored, so the compressed and uncompressed sizes are both the data length.
        u32(out, crc), u32(out, uint32_t(data.size())), u32(out, uint32_t(data.size()));
        u16(out, uint16_t(name.size())), u16(out, 0);
        // The name follows the fixed header with an empty extra field, and the data follows the
        // name unchanged.
        out += name + data;
        u32(central, 0x02014b50), u16(central, 20), u16(central, 10), u16(central, 0), u16(central, 0);
        u16(central, 0), u16(central, kDate), u32(central, crc), u32(central, uint32_t(data.size()));
        u32(central, uint32_t(data.size())), u16(central, uint16_t(name.size())), u16(central, 0), u16(central, 0);
        u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset);
        central += name;
    }
    // The end record needs the central directory's offset; one 5-byte file named "a" gives 30
    // header bytes + 1 + 5 = 36.
    const uint32_t at = uint32_t(out.size());
    out += central;
    // The file count is written twice, once for this disk and once in total, followed by the
    // central directory's size and offset and an empty comment.
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, uint16_t(files.size())), u16(out, uint16_t(files.size()));
    u32(out, uint32_t(central.size())), u32(out, at), u16(out, 0);
    return out;
}

Release signedRelease(const ReleaseSeed &seed, std::string platform, int64_t build, std::string file,
                      std::string archive)
{
    Release r;
    r.platform = std::move(platform);
    r.build = build;
    r.file = std::move(file);
    // The archive is moved in first and the digest and signature are then taken from r.archive, so
    // both describe exactly the bytes that are served.
    r.archive = std::move(archive);
    r.sha256 = sha256Hex(r.archive);
    r.sig = signArchiveDigest(seed, r.archive);
    return r;
}

// Only a Windows release is built, holding a version file and a readme with CRLF line ends under
// one folder; storedZip and Ed25519 are both deterministic, so the same seed and build number give
// byte-identical archives, digests and signatures.
std::vector<Release> demoReleases(const ReleaseSeed &seed, int64_t build)
{
    const std::string b = std::to_string(build);
    std::vector<Release> out;
    const std::string nl = "\r\n";
    // One top-level folder: the updater copies its contents over the program folder.
    out.push_back(signedRelease(seed, "windows", build, "lumbrel-" + b + "-windows.zip",
                                storedZip({{"lumbrel/VERSION", b + nl},
                                           {"lumbrel/README.txt", "Lumbrel demo release " + b + " for windows." + nl +
                                                                      "It carries no program: it shows the update path end to end." + nl}})));
    return out;
}

void addLinuxRelease(std::vector<Release> &releases, const ReleaseSeed &seed, int64_t build,
                     const std::string &fileName, std::string archive)
{
    // The ".tar.gz" ending is matched case-sensitively, so any other name, ".tgz" included, is
    // served as ".zip"; the size check keeps compare in range for names shorter than 7 characters.
    const bool tarGz = fileName.size() >= 7 && fileName.compare(fileName.size() - 7, 7, ".tar.gz") == 0;
    // The served name is rebuilt from the build number and never carries the uploaded file's own
    // base name: build 42 with "x.tar.gz" gives lumbrel-42-linux.tar.gz.
    const std::string file = "lumbrel-" + std::to_string(build) + "-linux" + (tarGz ? ".tar.gz" : ".zip");
    releases.push_back(signedRelease(seed, "linux", build, file, std::move(archive)));
}

} // namespace lumbrel
