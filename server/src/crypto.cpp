/*
 * Wraps libsodium and OpenSSL for the server's secrets: Argon2id password hashes, random url-safe
 * tokens and their SHA-256 hex digests, and RFC 6238 time-based codes built from base32 decoding
 * plus HOTP. cryptoInit must run first; randomToken, looksLikeToken and sha256Hex together let a
 * token be handed out while only its digest is stored.
 */
#include "crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace lumbrel {

namespace {
// Interactive limits keep one check under a second; the gate in the app bounds how many of these
// memory-heavy checks run at once.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

bool cryptoInit() { return sodium_init() >= 0; }

std::string randomToken()
{
    unsigned char buf[32];
    randombytes_buf(buf, sizeof buf);
    // The encoded length counts the closing NUL, so 32 bytes give 43 characters plus the
    // terminator that the return reads up to.
    char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(out, sizeof out, buf, sizeof buf, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(buf, sizeof buf);
    return out;
}

// Checks length 43 and the url-safe alphabet (letters, digits, '-' and '_').
bool looksLikeToken(std::string_view text)
{
    if (text.size() != 43)
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return false;
    return true;
}

std::string sha256Hex(std::string_view data)
{
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char *>(data.data()), data.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, h, sizeof h);
    return hex;
}

// The returned string carries the algorithm, limits and salt, so verifyPassword needs no
// parameters of its own.
std::string hashPassword(std::string_view password)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOps, kMem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool verifyPassword(const std::string &hash, std::string_view password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void burnPasswordCheck(std::string_view password)
{
    // A fixed hash made once; checking against it costs what a real check costs.
    static const std::string dummy = hashPassword("no account has this password");
    (void)verifyPassword(dummy, password);
}

// Case-insensitive and ignores '=', spaces and dashes; every five bits are gathered and a byte is
// emitted each time eight are ready, with leftover bits dropped. "ME" is 12 then 4, which makes 10
// bits and gives one byte, 0x61. Text that decodes to nothing gives nullopt.
std::optional<std::vector<uint8_t>> base32Decode(std::string_view text)
{
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char raw : text) {
        if (raw == '=' || raw == ' ' || raw == '-')
            continue;
        char c = char(std::toupper(static_cast<unsigned char>(raw)));
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= '2' && c <= '7')
            v = c - '2' + 26;
        else
            return std::nullopt;
        buffer = (buffer << 5) | uint32_t(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((buffer >> bits) & 0xff));
        }
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

uint32_t hotp(const std::vector<uint8_t> &key, uint64_t counter, int digits)
{
    // The counter goes in as 8 big-endian bytes.
    unsigned char msg[8];
    for (int i = 7; i >= 0; --i) {
        msg[i] = uint8_t(counter & 0xff);
        counter >>= 8;
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // SHA-1 gives 20 bytes, so with the offset at most 15 the four bytes read below stay inside
    // the MAC.
    if (!HMAC(EVP_sha1(), key.data(), int(key.size()), msg, sizeof msg, mac, &len) || len < 20)
        throw std::runtime_error("HMAC-SHA-1 failed");
    // The low nibble of the last byte picks four bytes; the top bit is masked to get a 31-bit
    // number, which is then reduced modulo 10^digits.
    int off = mac[len - 1] & 0x0f;
    uint32_t bin = (uint32_t(mac[off] & 0x7f) << 24) | (uint32_t(mac[off + 1]) << 16) |
                   (uint32_t(mac[off + 2]) << 8) | uint32_t(mac[off + 3]);
    uint32_t mod = 1;
    for (int i = 0; i < digits; ++i)
        mod *= 10;
    return bin % mod;
}

std::optional<std::string> totpCode(std::string_view base32Secret, int64_t unixTime)
{
    auto key = base32Decode(base32Secret);
    if (!key)
        return std::nullopt;
    char buf[8];
    // %06u keeps leading zeros, so 4213 becomes "004213"; eight bytes hold six digits and the NUL.
    std::snprintf(buf, sizeof buf, "%06u", hotp(*key, totpStep(unixTime)));
    return std::string(buf);
}

// Tabs are dropped as well as spaces and dashes.
std::string normalizeCode(std::string_view code)
{
    std::string out;
    for (char c : code) {
        if (c == ' ' || c == '-' || c == '\t')
            continue;
        out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

} // namespace lumbrel
