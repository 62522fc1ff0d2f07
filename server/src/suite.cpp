// Suite services: help topics, questions and tickets; placements; the app
// catalogue with a signed release; content files for the app.
#include "social.h"

#include "crypto.h"
#include "ratelimit.h"

#include <sodium.h>
#include <zlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace lumbrel {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kAppBuild = 491518;         // the client release this server was built against
constexpr int64_t kDemoReleaseBuild = 493000; // the newer release the catalogue offers

const Json &helpTopics()
{
    static const Json topics = Json::parse(R"JSON([
  {"id": "lumbrel-start", "icon": "👋", "title": "Getting started with Lumbrel",
   "summary": "Sign in, follow people and find your way around the four tabs.",
   "purpose": "Lumbrel shows photos and videos from the people you follow, with stories on top.",
   "steps": ["Sign in with your QUOVAN user name and password.", "Open Discover and follow a few people.", "Come back to Home to see their posts."],
   "tips": ["Pull down on any list to refresh it."], "tags": ["start", "sign in", "tabs", "follow"]},
  {"id": "lumbrel-post", "icon": "📷", "title": "Sharing a post",
   "summary": "Publish up to ten photos and videos, or one video link.",
   "purpose": "A post can hold up to ten photos and videos, or a single YouTube, Vimeo or video file link.",
   "steps": ["Press New post.", "Choose photos and videos, or switch to Video link.", "Add a caption, tags, a place and people.", "Choose who can see it and press Share."],
   "flow": ["The first picture is the cover.", "Unlisted posts are only seen by people with the link."],
   "tags": ["post", "upload", "photo", "video", "share", "publish"]},
  {"id": "lumbrel-stories", "icon": "⭕", "title": "Stories",
   "summary": "Share a photo or video that disappears after 24 hours.",
   "purpose": "Stories show at the top of the Home tab and disappear after 24 hours.",
   "steps": ["Tap Your story in the stories bar.", "Pick one photo or video.", "Add a short caption and share."],
   "tips": ["You can see how many people viewed your story."], "tags": ["story", "stories", "24 hours", "views"]},
  {"id": "lumbrel-saved", "icon": "🔖", "title": "Saved posts and collections",
   "summary": "Keep posts for later and sort them into collections.",
   "purpose": "The bookmark on a post saves it; collections group your saved posts.",
   "steps": ["Tap the bookmark on a post.", "Long-press it to pick a collection.", "Open You, then Saved, to see them."],
   "tags": ["save", "saved", "bookmark", "collection"]},
  {"id": "lumbrel-messages", "icon": "💬", "title": "Direct messages",
   "summary": "Chat one to one with other members.",
   "purpose": "Messages are private between you and one other member.",
   "steps": ["Open Messages from the top bar.", "Press the pen to start a chat by user name.", "New messages arrive every few seconds while the chat is open."],
   "tags": ["message", "chat", "dm", "inbox"]},
  {"id": "lumbrel-safety", "icon": "🛡️", "title": "Blocking and reporting",
   "summary": "Stop someone from following, commenting or messaging you.",
   "purpose": "A blocked member cannot follow you, comment on your posts or message you.",
   "steps": ["Open their profile.", "Press the menu and choose Block or Report."],
   "tips": ["The person is not told who reported them."], "tags": ["block", "report", "safety", "abuse", "harassment"]},
  {"id": "lumbrel-account", "icon": "🔐", "title": "Two-step sign-in",
   "summary": "Protect your account with a one-time code.",
   "purpose": "With the second step on, signing in also asks for a code from your authenticator app or a backup code.",
   "steps": ["Enter your user name and password.", "Enter the six-digit code from your authenticator app.", "Lost your phone? Use one of your backup codes; each works once."],
   "tags": ["password", "code", "two-step", "2fa", "backup code", "security", "sign in"]},
  {"id": "lumbrel-reels", "icon": "🎬", "title": "Reels",
   "summary": "Short videos, one per page.",
   "purpose": "The Reels tab plays short videos; swipe up for the next one.",
   "steps": ["Open the Reels tab.", "Swipe to move between videos.", "Tap the heart to like one."],
   "tags": ["reels", "video", "shorts"]}
])JSON");
    return topics;
}

std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    std::string cur;
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch >= 0x80) {
            cur.push_back(char(std::tolower(ch)));
        } else if (!cur.empty()) {
            out.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

std::string topicText(const Json &t)
{
    std::string s = t.value("title", "") + " " + t.value("summary", "") + " " + t.value("purpose", "");
    for (const char *k : {"steps", "tags"})
        for (const auto &v : t.value(k, Json::array()))
            s += " " + v.get<std::string>();
    return s;
}

void tooMany() { fail(429, "Too many requests — please try again later.", "rate_limited"); }

// A stored (uncompressed) zip archive with the given files.
std::string storedZip(const std::vector<std::pair<std::string, std::string>> &files)
{
    std::string out, central;
    auto u16 = [](std::string &s, uint16_t v) { s.push_back(char(v & 0xff)), s.push_back(char(v >> 8)); };
    auto u32 = [&](std::string &s, uint32_t v) { u16(s, uint16_t(v & 0xffff)), u16(s, uint16_t(v >> 16)); };
    for (const auto &[name, data] : files) {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
        const uint32_t offset = uint32_t(out.size());
        u32(out, 0x04034b50), u16(out, 10), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x5021);
        u32(out, crc), u32(out, uint32_t(data.size())), u32(out, uint32_t(data.size()));
        u16(out, uint16_t(name.size())), u16(out, 0);
        out += name + data;
        u32(central, 0x02014b50), u16(central, 20), u16(central, 10), u16(central, 0), u16(central, 0);
        u16(central, 0), u16(central, 0x5021), u32(central, crc), u32(central, uint32_t(data.size()));
        u32(central, uint32_t(data.size())), u16(central, uint16_t(name.size())), u16(central, 0), u16(central, 0);
        u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset);
        central += name;
    }
    const uint32_t at = uint32_t(out.size());
    out += central;
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, uint16_t(files.size())), u16(out, uint16_t(files.size()));
    u32(out, uint32_t(central.size())), u32(out, at), u16(out, 0);
    return out;
}

struct Release {
    std::string archive;
    std::string sha256;
    std::string signature; // Ed25519 over the archive bytes, base64
    std::string publicKey; // hex
};

// The demo release key comes from a fixed seed: anyone can sign with it, so it
// is for the demo only. A real deployment signs releases offline.
const Release &demoRelease()
{
    static const Release r = [] {
        Release out;
        out.archive = storedZip({{"README.txt", "Lumbrel demo release " + std::to_string(kDemoReleaseBuild) + "\r\n"}});
        out.sha256 = sha256Hex(out.archive);
        unsigned char seed[crypto_sign_SEEDBYTES], pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        const std::string phrase = "lumbrel demo release key";
        crypto_hash_sha256(seed, reinterpret_cast<const unsigned char *>(phrase.data()), phrase.size());
        crypto_sign_seed_keypair(pk, sk, seed);
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(out.archive.data()),
                             out.archive.size(), sk);
        char b64[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(b64, sizeof b64, sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
        out.signature = b64;
        char hex[crypto_sign_PUBLICKEYBYTES * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, pk, sizeof pk);
        out.publicKey = hex;
        sodium_memzero(sk, sizeof sk);
        return out;
    }();
    return r;
}

std::string originOf(const httplib::Request &req)
{
    std::string host = req.get_header_value("Host");
    if (host.empty() || host.find_first_of(" /\\\"'<>") != std::string::npos)
        host = req.local_addr + ":" + std::to_string(req.local_port);
    return "http://" + host;
}

Json catalogue(const std::string &origin)
{
    const Release &r = demoRelease();
    Json apps = Json::array();
    struct Row {
        const char *id, *name, *emoji, *section, *about;
    };
    for (const Row &row : {Row{"lumbrel", "Lumbrel", "📸", "social", "Photos, videos and stories from people you follow."},
                           Row{"vonumail", "Vonu Mail", "✉️", "social", "Mail for the whole family."},
                           Row{"vonuchat", "Vonu Chat", "💬", "social", "Messages and calls."},
                           Row{"vonunotes", "Vonu Notes", "📝", "general", "Notes and lists that sync."},
                           Row{"vonukhata", "Vonu Khata", "📒", "business", "Credit and payments for shops."},
                           Row{"vonustock", "Vonu Stock", "📦", "business", "Stock and sales for small traders."},
                           Row{"vonujyotish", "Vonu Jyotish", "🔮", "occult", "Charts and readings for astrologers."},
                           Row{"vonuvaastu", "Vonu Vaastu", "🧭", "vaastu", "Vaastu checks for homes and offices."}}) {
        Json app = {{"id", row.id}, {"name", row.name}, {"emoji", row.emoji}, {"scheme", std::string(row.id) + "://"},
                    {"package", std::string("com.quovan.") + row.id}, {"web", row.id}, {"about", row.about},
                    {"section", row.section}, {"about_t", Json::object()}};
        if (std::string(row.id) == "lumbrel") {
            app["windows"] = {{"build", kDemoReleaseBuild},
                              {"zip", origin + "/static/releases/lumbrel-" + std::to_string(kDemoReleaseBuild) + ".zip"},
                              {"size", r.archive.size()},
                              {"sha256", r.sha256},
                              {"signature", r.signature}};
        }
        apps.push_back(std::move(app));
    }
    return {{"apps", apps}, {"release_public_key", r.publicKey}};
}

// Content files the app may fetch; versions on the build-number scale.
struct ContentFile {
    const char *path;
    int64_t version;
    std::string body;
};

const std::vector<ContentFile> &contentFiles()
{
    static const std::vector<ContentFile> files = {
        {"help/topics.json", kAppBuild + 1200, helpTopics().dump()},
        {"tips/photography.json", kAppBuild + 1500,
         Json{{"tips", {"Shoot in the golden hour.", "Clean the lens.", "Fill the frame."}}}.dump()},
    };
    return files;
}

Json placements(const std::string &lang)
{
    const bool hindi = lang == "hi";
    return Json::array({
        {{"id", "welcome-2026"}, {"pos", "top"}, {"type", "text"}, {"bg1", "#9B6BFF"}, {"bg2", "#FF3DCB"}, {"color", "#FFFFFF"},
         {"title", hindi ? "लुम्ब्रेल में आपका स्वागत है" : "Welcome to Lumbrel"},
         {"text", hindi ? "अपनी पहली कहानी साझा करें।" : "Share your first story — it disappears after 24 hours."},
         {"label", hindi ? "और जानें" : "Learn more"}, {"url", "/legal/guidelines"}},
        {{"id", "photo-walk"}, {"pos", "bottom"}, {"type", "countdown"}, {"title", "Community photo walk"},
         {"until", "2027-01-26T07:00"}, {"after", "The photo walk has started!"}, {"label", "Join"},
         {"url", "https://lumbrel.example/events/photo-walk"}},
        {{"id", "suite-apps"}, {"pos", "top"}, {"type", "cards"}, {"title", "More from QUOVAN"},
         {"items", Json::array({{{"icon", "✉️"}, {"title", "Vonu Mail"}, {"text", "Mail for the whole family."},
                                 {"url", "https://quovan.example/static/vonumail/"}},
                                {{"icon", "📒"}, {"title", "Vonu Khata"}, {"text", "Credit and payments for shops."},
                                 {"url", "https://quovan.example/static/vonukhata/"}}})}},
    });
}

} // namespace

void App::installSuite(httplib::Server &s)
{
    auto askLimit = std::make_shared<RateLimiter>(10, 60);
    auto ticketLimit = std::make_shared<RateLimiter>(5, 600);

    get(s, "/api/v1/help/app/([^/]+)", [](Call &c) {
        if (std::string(c.req.matches[1]) != "lumbrel")
            fail(404, "No help topics for that app.", "not_found");
        c.reply({{"topics", helpTopics()}});
    });

    post(s, "/api/v1/help/ask", [askLimit](Call &c) {
        if (!askLimit->allow(c.req.remote_addr))
            tooMany();
        Json body = c.json();
        const std::string question = trim(optString(body, "question").value_or(""));
        if (question.empty())
            fail(400, "Ask a question first.", "bad_request");
        if (textLength(question) > 1000)
            fail(400, "A question can be at most 1000 characters.", "bad_request");
        // Topics ranked by how many of the question's words they contain.
        std::vector<std::pair<int, const Json *>> ranked;
        const auto asked = words(question);
        for (const auto &t : helpTopics()) {
            const std::string text = " " + topicText(t) + " ";
            std::string lower;
            for (unsigned char ch : text)
                lower.push_back(char(std::tolower(ch)));
            int score = 0;
            for (const auto &w : asked)
                if (w.size() > 2 && lower.find(w) != std::string::npos)
                    ++score;
            if (score > 0)
                ranked.push_back({score, &t});
        }
        std::stable_sort(ranked.begin(), ranked.end(), [](auto &a, auto &b) { return a.first > b.first; });
        Json sources = Json::array();
        std::string answer;
        if (ranked.empty()) {
            answer = "I could not find an answer to that. Please open a support ticket and we will reply.";
        } else {
            const Json &best = *ranked.front().second;
            answer = "**" + best.value("title", "") + "**: " + best.value("purpose", "");
            int n = 1;
            for (const auto &step : best.value("steps", Json::array()))
                answer += "\n" + std::to_string(n++) + ". " + step.get<std::string>();
            for (size_t i = 0; i < ranked.size() && i < 3; ++i)
                sources.push_back({{"id", (*ranked[i].second)["id"]}, {"title", (*ranked[i].second)["title"]}});
        }
        c.reply({{"answer", answer}, {"sources", sources}});
    });

    post(s, "/api/v1/help/ticket", [ticketLimit](Call &c) {
        if (!ticketLimit->allow(c.req.remote_addr))
            tooMany();
        Json body = c.json();
        const std::string name = trim(optString(body, "name").value_or(""));
        const std::string contact = trim(optString(body, "contact").value_or(""));
        const std::string message = trim(optString(body, "message").value_or(""));
        const std::string app = trim(optString(body, "app").value_or("lumbrel"));
        if (contact.empty() || message.empty()) {
            sendJson(c.res, 400, {{"ok", false}, {"error", "Give a phone number or email and a message."}, {"code", "bad_request"}});
            return;
        }
        if (textLength(message) > 5000 || textLength(contact) > 200 || textLength(name) > 200)
            fail(400, "The ticket is too long.", "bad_request");
        c.db->prep("INSERT INTO help_tickets (app, name, contact, message, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?)")
            .bind(app.substr(0, 40), name, contact, message, c.user ? std::optional<int64_t>(c.user->id) : std::nullopt, nowUnix())
            .run();
        char id[32];
        std::snprintf(id, sizeof id, "LUM-%06lld", static_cast<long long>(c.db->lastId()));
        c.reply({{"ok", true}, {"ticket_id", id}});
    });

    get(s, "/api/v1/apps/placements", [](Call &c) {
        const std::string app = c.param("app");
        c.reply({{"ok", true}, {"app", app}, {"items", app == "lumbrel" ? placements(c.param("lang")) : Json::array()}});
    });

    s.Get("/static/vonu-apps.json", [](const httplib::Request &req, httplib::Response &res) {
        sendJson(res, 200, catalogue(originOf(req)));
    });
    s.Get(R"(/static/releases/lumbrel-(\d+)\.zip)", [](const httplib::Request &req, httplib::Response &res) {
        if (std::string(req.matches[1]) != std::to_string(kDemoReleaseBuild)) {
            sendError(res, 404, "Not found.", "not_found");
            return;
        }
        res.status = req.ranges.empty() ? 200 : 206;
        res.set_content(demoRelease().archive, "application/octet-stream");
    });
    s.Get("/static/app-content/lumbrel/manifest.json", [](const httplib::Request &, httplib::Response &res) {
        Json files = Json::object();
        for (const auto &f : contentFiles())
            files[f.path] = {{"path", f.path}, {"v", f.version}, {"bytes", f.body.size()}, {"min_build", 0}};
        sendJson(res, 200, {{"files", files}});
    });
    s.Get("/static/app-content/lumbrel/(.+)", [](const httplib::Request &req, httplib::Response &res) {
        for (const auto &f : contentFiles())
            if (req.matches[1] == f.path) {
                res.status = 200;
                res.set_content(f.body, "application/json");
                return;
            }
        sendError(res, 404, "Not found.", "not_found");
    });
}

} // namespace lumbrel
