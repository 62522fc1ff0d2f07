// Secrets: password hashes, session tokens, one-time codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrel {

// Must run once before any other function here.
bool cryptoInit();

// 32 random bytes as url-safe base64 without padding (43 characters).
std::string randomToken();
// True when text has the exact shape randomToken() produces.
bool looksLikeToken(std::string_view text);
std::string sha256Hex(std::string_view data);

std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string &hash, std::string_view password);
// Spends the same time as a real check, so unknown names do not answer faster.
void burnPasswordCheck(std::string_view password);

std::optional<std::vector<uint8_t>> base32Decode(std::string_view text);

// HOTP value (RFC 4226) with HMAC-SHA-1, reduced to `digits` decimal digits.
uint32_t hotp(const std::vector<uint8_t> &key, uint64_t counter, int digits = 6);
// Time step of a Unix time for 30-second TOTP.
inline uint64_t totpStep(int64_t unixTime) { return uint64_t(unixTime) / 30; }
// Six-digit zero-padded code for a base32 secret at a Unix time; nullopt for a bad secret.
std::optional<std::string> totpCode(std::string_view base32Secret, int64_t unixTime);

// Lower case with spaces and dashes removed, so "ABCD-1234" and "abcd 1234" match.
std::string normalizeCode(std::string_view code);

} // namespace lumbrel
