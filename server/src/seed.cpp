// Demo content. Deterministic: the same members, texts and codes every time.
#include "seed.h"

#include "app.h"
#include "crypto.h"

#include <future>

namespace lumbrel {

// Each row supplies a username, a display name and a bio, bound in that order by the insert below.
const std::vector<DemoMember> kDemoMembers = {
    {"demo", "Demo Member", "Trying out Lumbrel. Coffee, trains and long walks."},
    {"asha", "Asha Rao", "Street photographer in Bengaluru. Film when I can, phone when I must."},
    {"ravi", "Ravi Menon", "Backwaters, boats and monsoon skies. Kochi."},
    {"meera", "Meera Iyer", "Carnatic vocalist. Posting rehearsals and temple towns."},
    {"kabir", "Kabir Singh", "Mountains first. Trekking the Himalaya one pass at a time."},
    {"zoya", "Zoya Khan", "Food stories from Old Delhi lanes."},
    {"arjun", "Arjun Das", "Cyclist, coder, early riser."},
    {"diya", "Diya Patel", "Textiles, block prints and colour. Ahmedabad."},
    {"neel", "Neel Banerjee", "Kolkata trams and old bookshops."},
    {"tara", "Tara Joseph", "Marine biology student. Tide pools and turtles."},
    {"kiran", "Kiran Kumar", "New here. Say hi!"},
};

// These codes are stored below only as per-member hashes of their normalized form.
const std::vector<std::string> kAshaBackupCodes = {
    "4821-7730", "1593-2864", "7302-5519", "6048-9127", "3375-0462", "9216-4083",
};

void App::seed(const std::string &name)
{
    // An empty name means no seeding is wanted; any name other than "demo" throws instead of being
    // ignored.
    if (name.empty())
        return;
    if (name != "demo")
        throw std::runtime_error("unknown seed \"" + name + "\" (only \"demo\" exists)");

    auto db = pool_.get();
    {
        // The meta row is written at the end of the same transaction as the content, so a finished
        // seed returns here untouched, and an interrupted one leaves no mark and runs again.
        auto st = db->prep("SELECT 1 FROM meta WHERE key = 'seed.demo'");
        if (st.step())
            return;
    }

    // Argon2id is deliberately slow; hash the members' passwords side by side.
    std::vector<std::future<std::string>> hashes;
    // One async task per member starts hashing before the transaction opens, so the 11 slow hashes
    // run in parallel and get() below waits for each one in turn.
    for (size_t i = 0; i < kDemoMembers.size(); ++i)
        hashes.push_back(std::async(std::launch::async, [] { return hashPassword(kDemoPassword); }));

    // A single timestamp serves the whole seed, so offsets such as base - 90 * 86400 (90 days
    // earlier) line up across members and content.
    const int64_t base = nowUnix();
    Tx tx(*db);
    for (size_t i = 0; i < kDemoMembers.size(); ++i) {
        const auto &m = kDemoMembers[i];
        std::optional<std::string> secret;
        // Only one member gets a TOTP secret; every other member binds an empty optional.
        if (std::string(m.username) == "asha")
            secret = kAshaTotpSecret;
        // INSERT OR IGNORE leaves an account whose username already exists untouched, so a rerun
        // does not fail on the UNIQUE username.
        db->prep("INSERT OR IGNORE INTO users (username, display, bio, password_hash, totp_secret, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?)")
            .bind(m.username, m.display, m.bio, hashes[i].get(), secret, base - 90 * 86400)
            .run();
    }
    // The member is looked up by name rather than by the insert's id, because that insert may have
    // been ignored.
    auto asha = loadUserByName(*db, "asha");
    for (const auto &code : kAshaBackupCodes) {
        db->prep("INSERT OR IGNORE INTO backup_codes (user_id, code_hash) VALUES (?, ?)")
            .bind(asha->id, backupCodeHash(asha->id, normalizeCode(code)))
            .run();
    }
    seedContent(*db, base);
    db->prep("INSERT INTO meta (key, value) VALUES ('seed.demo', ?)").bind(std::to_string(base)).run();
    tx.commit();
}

} // namespace lumbrel
