/*
 * Demo member records, with a demo password, a TOTP secret and a list of backup codes, declared
 * once for the seeding code to share.
 */
#pragma once

#include <string>
#include <vector>

namespace lumbrel {

struct DemoMember {
    const char *username;
    const char *display;
    const char *bio;
};

constexpr const char *kDemoPassword = "lumbrel-demo";
constexpr const char *kAshaTotpSecret = "LUMBRELDEMOASHA2TOTPSECRETKEY234";
extern const std::vector<DemoMember> kDemoMembers;
extern const std::vector<std::string> kAshaBackupCodes;

} // namespace lumbrel
