// Rules acceptance, reports and the legal documents.
#include "ratelimit.h"
#include "report_reasons.h"
#include "rule_texts.h"
#include "social.h"

namespace lumbrel {

namespace {

// Key and title of each legal page: the key forms the /legal/ path and the status reply's links,
// and the title heads the page.
const std::vector<std::pair<std::string, std::string>> kDocuments = {
    {"guidelines", "Community Guidelines"},
    {"terms", "Terms & Conditions"},
    {"privacy", "Privacy Policy"},
    {"grievance", "Grievance Officer"},
};

// How a rule set stands for a member: accepted, or why it is asked.
std::pair<bool, std::string> ruleState(Db &db, int64_t user, const char *kind, int version)
{
    // A member with no row is "new"; an older stored version is "changed"; an acceptance made
    // kRulesReminderSeconds or more ago is "reminder"; otherwise the rules count as accepted, with
    // an empty reason.
    auto st = db.prep("SELECT version, accepted_at FROM rules_acceptances WHERE user_id = ? AND kind = ?");
    st.bind(user, kind);
    if (!st.step())
        return {false, "new"};
    if (st.i64(0) < version)
        return {false, "changed"};
    if (st.i64(1) <= nowUnix() - kRulesReminderSeconds)
        return {false, "reminder"};
    return {true, ""};
}

// Replaces the five characters that could start a tag or entity or end a quoted attribute; other
// bytes, UTF-8 sequences included, pass unchanged. For example a<b&c becomes a&lt;b&amp;c.
std::string htmlEscape(const std::string &s)
{
    std::string out;
    for (char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(ch);
        }
    }
    return out;
}

} // namespace

// Only title is escaped here; bodyHtml and headHtml go in as given, so callers must escape any
// member text in them. The inline style block is allowed by the style-src rule in sendHtml.
std::string htmlPage(const std::string &title, const std::string &bodyHtml, const std::string &headHtml)
{
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           htmlEscape(title) + " · Lumbrel</title>" + headHtml +
           "<style>body{font-family:sans-serif;max-width:680px;margin:2em auto;padding:0 1em;"
           "background:#0d0b1a;color:#eee;line-height:1.5}a{color:#ff3dcb}"
           "img,video{max-width:100%;border-radius:12px}.dim{color:#a9a3c2}.tags{color:#9b6bff}"
           ".author{display:flex;gap:12px;align-items:center}.avatar{width:44px;height:44px;border-radius:50%}"
           ".embed{position:relative;padding-top:56.25%}.embed iframe{position:absolute;inset:0;width:100%;"
           "height:100%;border:0;border-radius:12px}.comments{list-style:none;padding:0}code{word-break:break-all}"
           "</style></head><body>" +
           bodyHtml + "</body></html>";
}

// Exposes the file-local escaper to other files under this name.
std::string escapeHtml(const std::string &s) { return htmlEscape(s); }

// Always answers 200 with the page and the headers below.
void sendHtml(httplib::Response &res, const std::string &html)
{
    res.status = 200;
    res.set_content(html, "text/html; charset=utf-8");
    // Pages show members' text: no sniffing, no framing by other sites, and
    // nothing loaded or run beyond the pictures, videos and players they show.
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    // No script source is listed, so pages run no script; frames may come only from two video
    // player hosts, and forms, base URLs and framing by other sites are refused.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; img-src 'self' https: data:; media-src 'self' https:; "
                   "style-src 'unsafe-inline'; frame-src https://www.youtube.com https://player.vimeo.com; "
                   "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
}

// Registers the JSON status, accept and report routes, plus one HTML page per entry of kDocuments.
void App::installLegal(httplib::Server &s)
{
    get(s, "/legal/api/status", [](Call &c) {
        const User &me = c.me();
        auto [platformOk, platformReason] = ruleState(*c.db, me.id, "platform", kPlatformRulesVersion);
        auto [socialOk, socialReason] = ruleState(*c.db, me.id, "social", kSocialRulesVersion);
        // The texts and report reasons follow the lang parameter; the reply names "en" when that
        // parameter is empty.
        const RuleTexts &texts = ruleTexts(c.param("lang"));
        Json reasons = Json::array();
        for (const auto &reason : reportReasons(c.param("lang")))
            reasons.push_back({{"key", reason.key}, {"label", reason.label}});
        Json links = Json::object();
        for (const auto &[key, title] : kDocuments)
            links[key] = "/legal/" + key;
        c.reply({{"platform",
                  {{"accepted", platformOk},
                   {"reason", platformReason},
                   {"version", kPlatformRulesVersion},
                   {"points", texts.platformPoints},
                   {"accept_text", texts.platformAccept},
                   {"privacy_text", texts.privacyAccept}}},
                 {"social",
                  {{"accepted", socialOk},
                   {"reason", socialReason},
                   {"version", kSocialRulesVersion},
                   {"points", texts.socialPoints},
                   {"accept_text", texts.socialAccept}}},
                 {"links", links},
                 {"report_reasons", reasons},
                 {"lang", c.param("lang").empty() ? "en" : c.param("lang")}});
    });

    post(s, "/legal/api/accept", [](Call &c) {
        const User &me = c.me();
        Json body = c.json();
        // A missing kind or lang becomes empty; lang is cut to its first 16 bytes.
        const std::string kind = optString(body, "kind").value_or("");
        const std::string lang = optString(body, "lang").value_or("").substr(0, 16);
        int version = 0;
        if (kind == "platform")
            version = kPlatformRulesVersion;
        else if (kind == "social")
            version = kSocialRulesVersion;
        else
            fail(400, "\"kind\" must be \"platform\" or \"social\".", "bad_request");
        // One row per member and kind: accepting again replaces the version, lang and time, which
        // restarts the reminder period that ruleState checks.
        c.db->prep("INSERT INTO rules_acceptances (user_id, kind, version, lang, accepted_at) VALUES (?, ?, ?, ?, ?) "
                   "ON CONFLICT (user_id, kind) DO UPDATE SET version = excluded.version, lang = excluded.lang, "
                   "accepted_at = excluded.accepted_at")
            .bind(me.id, kind, version, lang, nowUnix())
            .run();
        c.reply({{"accepted", true}, {"kind", kind}, {"version", version}});
    });

    // Reports reach people who read each one; a member sends at most twenty an hour.
    auto reports = std::make_shared<RateLimiter>(20, 3600);
    post(s, "/legal/api/report", [reports](Call &c) {
        const User &me = c.me();
        Json body = c.json();
        const std::string kind = optString(body, "kind").value_or("");
        if (kind != "post" && kind != "comment" && kind != "profile" && kind != "dm" && kind != "story" && kind != "video")
            fail(400, "Choose what you are reporting.", "bad_request");
        const std::string reason = optString(body, "reason").value_or("");
        if (!isReportReason(reason))
            fail(400, "Choose a reason for the report.", "bad_request");
        // A missing target_id is stored as 0.
        const int64_t target = optInteger(body, "target_id").value_or(0);
        const std::string note = trim(optString(body, "note").value_or(""));
        if (textLength(note) > 1000)
            fail(400, "The note can be at most 1000 characters.", "bad_request");
        // owner and src are cut to 100 bytes each, while note is limited by textLength to 1000.
        const std::string owner = optString(body, "owner").value_or("").substr(0, 100);
        const std::string src = optString(body, "src").value_or("").substr(0, 100);
        // The limit is checked only after the fields, and a report is stored only when the limiter
        // allows it.
        if (!reports->allow(std::to_string(me.id)))
            fail(429, "You have sent many reports. Try again in an hour.", "rate_limited");
        c.db->prep("INSERT INTO reports (reporter_id, kind, target_id, src, owner, reason, note, created_at) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(me.id, kind, target, src, owner, reason, note, nowUnix())
            .run();
        c.reply({{"reported", true}, {"id", c.db->lastId()}});
    });

    for (const auto &[key, title] : kDocuments) {
        // Copied into plain strings so the route's lambda can capture them by value and keep them
        // after the loop.
        const std::string k = key, t = title;
        get(s, "/legal/" + k, [k, t](Call &c) {
            std::string body = "<h1>" + escapeHtml(t) + "</h1>";
            if (k == "grievance") {
                body += "<p>Write to the Grievance Officer at <a href=\"mailto:grievance@lumbrel.example\">"
                        "grievance@lumbrel.example</a>. We acknowledge complaints within 24 hours and resolve them "
                        "within 15 days.</p>";
            } else {
                body += "<ul>";
                // The privacy page has its own fixed points; guidelines and terms both list the
                // English platform points.
                for (const auto &p : (k == "privacy" ? std::vector<std::string>{
                                          "We keep your account, posts and messages to run the service.",
                                          "We never sell your data.",
                                          "You can ask for your data or for your account to be deleted at any time."}
                                                     : ruleTexts("en").platformPoints))
                    body += "<li>" + escapeHtml(p) + "</li>";
                body += "</ul>";
            }
            // The title is escaped both in the h1 above and by htmlPage for the title element.
            sendHtml(c.res, htmlPage(t, body));
        });
    }
}

} // namespace lumbrel
