// Signed releases of the client that the suite catalogue offers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumbrel {

using ReleaseSeed = std::array<unsigned char, 32>;

// The demo key: SHA-256 of a published phrase, so anyone can sign with it.
// Clients trust it only in demo builds.
ReleaseSeed demoReleaseSeed();
// 64 hex digits (surrounding white space ignored) as a seed; nullopt otherwise.
std::optional<ReleaseSeed> parseReleaseSeed(std::string_view hex);
std::string releasePublicKeyHex(const ReleaseSeed &seed);
std::string releasePublicKeyBase64(const ReleaseSeed &seed);

struct Release {
    std::string platform; // the catalogue block: "windows" or "linux"
    int64_t build = 0;
    std::string file;     // name under /static/releases/
    std::string archive;
    std::string sha256;   // lowercase hex of the archive's digest
    std::string sig;      // base64 Ed25519 over the 32 raw digest bytes
};

// Ed25519 signature, base64, over the raw SHA-256 digest of `archive`.
std::string signArchiveDigest(const ReleaseSeed &seed, std::string_view archive);
// An uncompressed zip archive of the given files.
std::string storedZip(const std::vector<std::pair<std::string, std::string>> &files);
// A release of `archive`, served as `file`, digested and signed with `seed`.
Release signedRelease(const ReleaseSeed &seed, std::string platform, int64_t build, std::string file,
                      std::string archive);
// The demo's Windows release of build `build`, signed with `seed`: an archive
// with no program in it, which shows the update path end to end. There is no
// demo Linux release: a Linux client installs what it is offered over itself,
// so only a real program is offered there.
std::vector<Release> demoReleases(const ReleaseSeed &seed, int64_t build);
// A real archive of the program (scripts/release-archive) as the "linux"
// release; its served name keeps the file's ".tar.gz" or ".zip".
void addLinuxRelease(std::vector<Release> &releases, const ReleaseSeed &seed, int64_t build,
                     const std::string &fileName, std::string archive);

} // namespace lumbrel
