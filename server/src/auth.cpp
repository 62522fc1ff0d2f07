// Sign-in: password step, optional one-time-code step, identity, sign-out.
#include "app.h"
#include "crypto.h"
#include "ratelimit.h"

#include <algorithm>
#include <chrono>

namespace lumbrel {

namespace {

const char *const kWrongCredentials = "Wrong username or password.";
const char *const kWrongCode = "That code is not right.";
const char *const kTooManyAttempts = "Too many wrong attempts. Wait a few minutes and try again.";
// How long a sign-in waits for a free password check before it is turned away.
constexpr std::chrono::milliseconds kPasswordCheckPatience{3000};

// Accepts exactly six ASCII digits, so "012345" passes and "12345", "12 345" or "١٢٣٤٥٦" do not;
// only such codes are tried as authenticator codes below.
bool isSixDigits(const std::string &s)
{
    if (s.size() != 6)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

// The member id is hashed in with the code, so the same code for two members gives two different
// hashes: code "abcd1234" for member 7 is stored as the SHA-256 hex of "7:abcd1234".
std::string backupCodeHash(int64_t userId, std::string_view code)
{
    return sha256Hex(std::to_string(userId) + ":" + std::string(code));
}

// Makes a session for a member whose checks are already passed: only the hash of the token is
// stored, while the token itself goes out both as the cookie and in the JSON body. A member
// removed meanwhile gets the usual wrong-credentials reply.
Json App::grant(Call &c, int64_t userId)
{
    auto user = loadUser(*c.db, userId);
    if (!user)
        fail(401, kWrongCredentials, "bad_credentials");
    std::string token = randomToken();
    int64_t now = nowUnix();
    c.db->prep("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)")
        .bind(sha256Hex(token), userId, now, now + kSessionSeconds)
        .run();
    c.res.set_header("Set-Cookie", std::string(kCookieName) + "=" + token +
                                       "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" +
                                       std::to_string(kSessionSeconds));
    return {{"token", token}, {"cookie", kCookieName}, {"user", userJson(*user)}};
}

void App::installAuth(httplib::Server &s)
{
    // Wrong passwords within 15 minutes pause sign-in: ten for one name, thirty
    // from one address, so guessing many names from one place stops too.
    auto nameFailures = std::make_shared<RateLimiter>(10, 15 * 60);
    auto addressFailures = std::make_shared<RateLimiter>(30, 15 * 60);
    // Wrong codes count per member across sign-ins, since a right password
    // hands out a fresh challenge every time.
    auto codeFailures = std::make_shared<RateLimiter>(kMfaMaxAttempts, 15 * 60);

    // The same 401 text answers an unknown name and a wrong password, so the reply does not tell
    // which one was wrong.
    post(s, "/api/v1/auth/login", [this, nameFailures, addressFailures](Call &c) {
        Json body = c.json();
        auto username = optString(body, "username");
        auto password = optString(body, "password");
        if (!username || !password || trim(*username).empty() || password->empty())
            fail(400, "Enter your username and password.", "bad_request");

        // The limiter key is lower-cased, so "Alice" and "alice" share one budget of ten tries
        // even though the database lookup below uses the trimmed name as typed.
        std::string key = trim(*username);
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        const std::string &address = c.req.remote_addr;
        // The attempt counts as wrong until proven right, so parallel guesses
        // cannot all pass the check before any of them is recorded.
        if (!nameFailures->allow(key))
            fail(429, kTooManyAttempts, "rate_limited");
        // Both counters were charged, so refusing on the address hands back the name's charge to
        // keep a blocked address from using up someone's name budget.
        if (!addressFailures->allow(address)) {
            nameFailures->release(key);
            fail(429, kTooManyAttempts, "rate_limited");
        }

        int64_t userId = 0;
        std::string hash;
        std::optional<std::string> secret;
        {
            auto st = c.db->prep("SELECT id, password_hash, totp_secret FROM users WHERE username = ?");
            st.bind(trim(*username));
            if (st.step()) {
                userId = st.i64(0);
                hash = st.text(1);
                secret = st.optText(2);
            }
        }
        bool right = false;
        {
            // Waits up to 3 seconds for a free slot. The pass lives only in this block, so the
            // slot is freed before any database writes that follow.
            auto pass = passwordChecks_.enter(kPasswordCheckPatience);
            if (!pass) {
                // A busy server is not the guesser's fault, so both charges are handed back before
                // refusing.
                nameFailures->release(key);
                addressFailures->release(address);
                fail(429, "Many people are signing in right now. Try again in a moment.", "busy");
            }
            // An unknown name still spends a full hash check inside the gate, so it takes as long
            // as a real one and holds a slot the same way.
            if (userId == 0)
                burnPasswordCheck(*password);
            else
                right = verifyPassword(hash, *password);
        }
        if (!right)
            fail(401, kWrongCredentials, "bad_credentials");
        // A right password clears the name's record but hands back only this one attempt for the
        // address, so earlier wrong guesses from that address still count.
        nameFailures->forget(key);
        addressFailures->release(address);

        // A member with a stored secret gets a short-lived challenge token instead of a session;
        // expired challenges are purged first so the table does not grow with abandoned sign-ins.
        if (secret) {
            std::string mfaToken = randomToken();
            int64_t now = nowUnix();
            c.db->prep("DELETE FROM mfa_challenges WHERE expires_at <= ?").bind(now).run();
            c.db->prep("INSERT INTO mfa_challenges (token_hash, user_id, expires_at) VALUES (?, ?, ?)")
                .bind(sha256Hex(mfaToken), userId, now + kMfaSeconds)
                .run();
            c.reply({{"mfa_required", true}, {"mfa_token", mfaToken}});
            return;
        }
        c.reply(grant(c, userId));
    });

    post(s, "/api/v1/auth/mfa", [this, codeFailures](Call &c) {
        Json body = c.json();
        auto mfaToken = optString(body, "mfa_token");
        auto rawCode = optString(body, "code");
        if (!mfaToken || !rawCode || mfaToken->empty() || trim(*rawCode).empty())
            fail(400, "Enter the code from your authenticator app or a backup code.", "bad_request");

        const int64_t now = nowUnix();
        const std::string challenge = sha256Hex(*mfaToken);
        int64_t userId = 0;
        std::optional<std::string> secret;
        {
            auto st = c.db->prep("SELECT m.user_id, u.totp_secret FROM mfa_challenges m "
                                 "JOIN users u ON u.id = m.user_id "
                                 "WHERE m.token_hash = ? AND m.expires_at > ?");
            st.bind(challenge, now);
            if (st.step()) {
                userId = st.i64(0);
                secret = st.optText(1);
            }
        }
        // An unknown or expired challenge and a token of the wrong shape get the same reply.
        if (userId == 0 || !looksLikeToken(*mfaToken))
            fail(401, "This sign-in has expired. Sign in again.", "mfa_expired");
        const std::string member = std::to_string(userId);
        // Counted per member, not per challenge, so signing in again with the right password does
        // not reset the five tries.
        if (!codeFailures->allow(member))
            fail(429, "Too many wrong codes. Wait 15 minutes, then sign in again.", "rate_limited");

        const std::string code = normalizeCode(*rawCode);
        bool ok = false;
        bool replayed = false;
        // Any code that is not six digits, or any code from a member without a secret, is tried as
        // a backup code instead.
        if (secret && isSixDigits(code)) {
            const uint64_t step = totpStep(now);
            // One step of clock drift either way is accepted. At now = 95 the step is 3, so codes
            // for steps 2, 3 and 4 match, and the step that matched is the one stored.
            for (int64_t d : {-1, 0, 1}) {
                if (totpCode(*secret, now + d * 30) != code)
                    continue;
                // A code is good once: a step at or before the last one used is refused.
                c.db->prep("UPDATE users SET totp_last_step = ? WHERE id = ? "
                           "AND (totp_last_step IS NULL OR totp_last_step < ?)")
                    .bind(int64_t(step) + d, userId, int64_t(step) + d)
                    .run();
                // The update changes no row when the stored step is already at or past the matched
                // one, so a matching code that was used before counts as a replay and not as a
                // success.
                ok = c.db->changes() == 1;
                replayed = !ok;
                break;
            }
        } else {
            // The used_at IS NULL condition makes each backup code good once; a second use changes
            // no row and fails like a wrong code.
            c.db->prep("UPDATE backup_codes SET used_at = ? "
                       "WHERE user_id = ? AND code_hash = ? AND used_at IS NULL")
                .bind(now, userId, backupCodeHash(userId, code))
                .run();
            ok = c.db->changes() == 1;
        }

        // Each wrong code also counts against this challenge, and the challenge is deleted at
        // five, so it cannot outlive its tries even if the member counter is reset.
        if (!ok) {
            c.db->prep("UPDATE mfa_challenges SET attempts = attempts + 1 WHERE token_hash = ?")
                .bind(challenge)
                .run();
            c.db->prep("DELETE FROM mfa_challenges WHERE token_hash = ? AND attempts >= ?")
                .bind(challenge, kMfaMaxAttempts)
                .run();
            if (replayed)
                fail(401, "That code was already used. Wait for the next one.", "code_used");
            fail(401, kWrongCode, "bad_code");
        }

        // Single use: only the request that removes the challenge signs in.
        c.db->prep("DELETE FROM mfa_challenges WHERE token_hash = ?").bind(challenge).run();
        // When two right codes race on one challenge, only the request whose delete removed the
        // row gets a session.
        if (c.db->changes() != 1)
            fail(401, "This sign-in has expired. Sign in again.", "mfa_expired");
        codeFailures->forget(member);
        c.reply(grant(c, userId));
    });

    get(s, "/api/v1/auth/me", [this](Call &c) { c.reply({{"user", userJson(c.me())}}); });

    // Deletes the session for every cookie value that has a token's shape, then expires the
    // cookie; it answers the same whether or not anyone was signed in.
    post(s, "/api/v1/auth/logout", [](Call &c) {
        for (const auto &token : cookieValues(c.req, kCookieName)) {
            if (looksLikeToken(token))
                c.db->prep("DELETE FROM sessions WHERE token_hash = ?").bind(sha256Hex(token)).run();
        }
        c.res.set_header("Set-Cookie", std::string(kCookieName) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
        c.reply(Json::object());
    });
}

} // namespace lumbrel
