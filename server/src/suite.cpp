// Suite services: help topics, questions and tickets; placements; the app
// catalogue with its signed releases; content files for the app.
#include "suite.h"

#include "placement_texts.h"
#include "ratelimit.h"
#include "social.h"

namespace lumbrel {

const std::vector<SuiteApp> &suiteApps()
{
    // Built once on first call. This order is the order of the catalogue's apps.
    static const std::vector<SuiteApp> apps = {
        {"lumbrel", "Lumbrel", "📸", "social", "Photos, videos and stories from people you follow.",
         "जिन लोगों को आप फ़ॉलो करते हैं, उनकी फ़ोटो, वीडियो और स्टोरी।"},
        {"vonumail", "Vonu Mail", "✉️", "social", "Mail for the whole family.", "पूरे परिवार के लिए मेल।"},
        {"vonuchat", "Vonu Chat", "💬", "social", "Messages and calls.", "संदेश और कॉल।"},
        {"vonunotes", "Vonu Notes", "📝", "general", "Notes and lists that sync.", "नोट्स और सूचियाँ, हर डिवाइस पर।"},
        {"vonukhata", "Vonu Khata", "📒", "business", "Credit and payments for shops.", "दुकानों के लिए उधार और भुगतान।"},
        {"vonustock", "Vonu Stock", "📦", "business", "Stock and sales for small traders.",
         "छोटे व्यापारियों के लिए स्टॉक और बिक्री।"},
        {"vonujyotish", "Vonu Jyotish", "🔮", "occult", "Charts and readings for astrologers.",
         "ज्योतिषियों के लिए कुंडली और फलादेश।"},
        {"vonuvaastu", "Vonu Vaastu", "🧭", "vaastu", "Vaastu checks for homes and offices.",
         "घरों और दफ़्तरों के लिए वास्तु जाँच।"},
    };
    return apps;
}


namespace {

// Splits text into lowercased words at ASCII punctuation and spaces. Bytes of 0x80 and above count
// as word characters, so UTF-8 letters stay inside their words.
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

// Joins the title, summary, purpose, steps and tags into one lowercased string for substring
// matching. Only ASCII letters change case.
std::string topicText(const Json &t)
{
    std::string s = t.value("title", "") + " " + t.value("summary", "") + " " + t.value("purpose", "");
    for (const char *k : {"steps", "tags"})
        for (const auto &v : t.value(k, Json::array()))
            s += " " + v.get<std::string>();
    std::string lower;
    for (unsigned char ch : s)
        lower.push_back(char(std::tolower(ch)));
    return lower;
}

void tooMany() { fail(429, "Too many requests — please try again later.", "rate_limited"); }

// Help exists for a single app id, and every other id gets 404.
void requireHelpApp(const std::string &app)
{
    if (app != "lumbrel")
        fail(404, "There is no help for that app.", "not_found");
}

// The catalogue: every suite app, and this app's releases by platform.
Json catalogue(const std::string &origin, const std::vector<Release> &releases)
{
    Json apps = Json::array();
    for (const SuiteApp &a : suiteApps()) {
        Json app = {{"id", a.id},
                    {"name", a.name},
                    {"emoji", a.emoji},
                    {"scheme", std::string(a.id) + "://"},
                    {"package", std::string("com.quovan.") + a.id},
                    {"web", a.id},
                    {"about", a.about},
                    {"section", a.section},
                    {"about_t", {{"hi", a.aboutHi}}}};
        // Only this app's entry carries releases, each under its platform name with the archive's
        // byte size, checksum and signature.
        if (std::string(a.id) == "lumbrel")
            for (const Release &r : releases)
                app[r.platform] = {{"build", r.build},
                                   {"zip", origin + "/static/releases/" + r.file},
                                   {"size", r.archive.size()},
                                   {"sha256", r.sha256},
                                   {"sig", r.sig}};
        apps.push_back(std::move(app));
    }
    return {{"apps", apps}};
}

// Content files the app may fetch; versions on the build-number scale.
struct ContentFile {
    const char *path;
    int64_t version;
    std::string body;
};

const std::vector<ContentFile> &contentFiles()
{
    // The bodies are serialized once, on first call, and later calls reuse them. The help body
    // uses the default language.
    static const std::vector<ContentFile> files = {
        {"help/topics.json", kAppBuild + 1200, helpTopics().dump()},
        {"tips/photography.json", kAppBuild + 1500,
         Json{{"tips", {"Shoot in the golden hour.", "Clean the lens.", "Fill the frame."}}}.dump()},
    };
    return files;
}

// Placements for a language: a strip on top, a countdown below and a pop-up.
Json placements(const std::string &lang, const std::string &origin)
{
    // All three items take their wording from the texts for the requested language.
    const PlacementTexts &t = placementTexts(lang);
    return Json::array({
        {{"id", "welcome-2026"}, {"pos", "top"}, {"type", "text"},
         {"bg1", "#9B6BFF"}, {"bg2", "#FF3DCB"}, {"color", "#FFFFFF"},
         {"title", t.welcomeTitle}, {"text", t.welcomeText},
         {"label", t.welcomeLabel}, {"url", origin + "/legal/guidelines"}},
        {{"id", "photo-walk-2027"}, {"pos", "bottom"}, {"type", "countdown"},
         {"title", t.walkTitle}, {"until", "2027-01-26T07:00"}, {"after", t.walkAfter},
         {"label", t.walkLabel}, {"url", origin + "/help/#lumbrel-start"}},
        {{"id", "monsoon-contest-2026"}, {"pos", "popup"}, {"type", "text"},
         {"bg1", "#1B1440"}, {"bg2", "#3D1A6E"}, {"color", "#FFFFFF"},
         {"title", t.contestTitle}, {"text", t.contestText},
         {"label", t.contestLabel}, {"url", origin + "/help/#lumbrel-post"}},
    });
}

// In-memory bytes with byte ranges, as the media folder serves files.
void sendRanged(const httplib::Request &req, httplib::Response &res, std::shared_ptr<const std::string> bytes,
                const char *type)
{
    // Sends nothing further when fitRanges returns false.
    if (!fitRanges(req, res, bytes->size()))
        return;
    res.set_header("Accept-Ranges", "bytes");
    // The lambda holds the shared bytes, so they stay alive for as long as the response is
    // streamed.
    sendRangedContent(res, bytes->size(), type, [bytes](size_t offset, size_t length, httplib::DataSink &sink) {
        return sink.write(bytes->data() + offset, length);
    });
}

} // namespace

void App::installSuite(httplib::Server &s)
{
    // Each limiter is created once and shared by every request to its route, counting per remote
    // address.
    auto askLimit = std::make_shared<RateLimiter>(10, 60);
    auto ticketLimit = std::make_shared<RateLimiter>(5, 600);

    get(s, "/api/v1/help/app/([^/]+)", [](Call &c) {
        // Topics come in the language the "lang" parameter asks for.
        requireHelpApp(c.req.matches[1]);
        c.reply({{"topics", helpTopics(c.param("lang"))}});
    });

    post(s, "/api/v1/help/ask", [askLimit](Call &c) {
        if (!askLimit->allow(c.req.remote_addr))
            tooMany();
        Json body = c.json();
        requireHelpApp(trim(optString(body, "app").value_or("lumbrel")));
        const std::string question = trim(optString(body, "question").value_or(""));
        if (question.empty())
            fail(400, "Ask a question first.", "bad_request");
        if (textLength(question) > 1000)
            fail(400, "A question can be at most 1000 characters.", "bad_request");
        // Topics ranked by how many of the question's words they contain.
        std::vector<std::pair<int, const Json *>> ranked;
        const auto asked = words(question);
        // Answered from the topics in the member's language.
        for (const auto &t : helpTopics(optString(body, "lang").value_or("en"))) {
            const std::string text = topicText(t);
            int score = 0;
            for (const auto &w : asked)
                if (w.size() > 2 && text.find(w) != std::string::npos)
                    ++score;
            if (score > 0)
                ranked.push_back({score, &t});
        }
        // The stable sort keeps topics with equal scores in their original order, so ties go to
        // the earlier topic.
        std::stable_sort(ranked.begin(), ranked.end(), [](auto &a, auto &b) { return a.first > b.first; });
        Json sources = Json::array();
        std::string answer;
        if (ranked.empty()) {
            answer = "I could not find an answer to that. Please open a support ticket and we will reply.";
        } else {
            const Json &best = *ranked.front().second;
            // The answer comes from the best topic alone: its title in bold, its purpose, then its
            // steps numbered from 1. Up to three topics are listed as sources.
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
        requireHelpApp(app);
        // Replies with the 400 directly and returns, instead of calling fail.
        if (contact.empty() || message.empty()) {
            sendJson(c.res, 400, {{"ok", false}, {"error", "Give a phone number or email and a message."}, {"code", "bad_request"}});
            return;
        }
        if (textLength(message) > 5000 || textLength(contact) > 200 || textLength(name) > 200)
            fail(400, "The ticket is too long.", "bad_request");
        // Signed-out visitors can file tickets too, and user_id is then null.
        c.db->prep("INSERT INTO help_tickets (app, name, contact, message, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?)")
            .bind(app, name, contact, message, c.user ? std::optional<int64_t>(c.user->id) : std::nullopt, nowUnix())
            .run();
        char id[32];
        // The row id is zero-padded to six digits, so row 42 becomes "LUM-000042".
        std::snprintf(id, sizeof id, "LUM-%06lld", static_cast<long long>(c.db->lastId()));
        c.reply({{"ok", true}, {"ticket_id", id}});
    });

    get(s, "/api/v1/apps/placements", [](Call &c) {
        const std::string app = c.param("app");
        // Only this app gets placements, and any other app receives an empty list.
        c.reply({{"ok", true},
                 {"items", app == "lumbrel" ? placements(c.param("lang"), c.app.config().publicOrigin) : Json::array()}});
    });

    get(s, "/static/vonu-apps.json", [this](Call &c) { c.reply(catalogue(cfg_.publicOrigin, releases_)); });

    // Copies each release archive into shared memory once, at install, keyed by file name.
    // Requests look names up exactly, and any other name is 404.
    auto archives = std::make_shared<std::map<std::string, std::shared_ptr<const std::string>>>();
    for (const Release &r : releases_)
        (*archives)[r.file] = std::make_shared<const std::string>(r.archive);
    file(s, "/static/releases/([^/]+)", [archives](const httplib::Request &req, httplib::Response &res) {
        auto it = archives->find(req.matches[1]);
        if (it == archives->end())
            sendError(res, 404, "Not found.", "not_found");
        else
            sendRanged(req, res, it->second, "application/octet-stream");
    });

    get(s, "/static/app-content/lumbrel/manifest.json", [](Call &c) {
        Json files = Json::object();
        for (const auto &f : contentFiles())
            files[f.path] = {{"path", f.path}, {"v", f.version}, {"bytes", f.body.size()}, {"min_build", 0}};
        c.reply({{"files", files}});
    });
    get(s, "/static/app-content/lumbrel/(.+)", [](Call &c) {
        // The path must equal a listed file exactly, or the answer is 404.
        for (const auto &f : contentFiles())
            if (c.req.matches[1] == f.path) {
                c.res.set_content(f.body, "application/json");
                return;
            }
        fail(404, "Not found.", "not_found");
    });
}

} // namespace lumbrel
