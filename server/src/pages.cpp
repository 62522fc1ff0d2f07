// Small web pages: a shared post, the suite apps' home pages and the help centre.
#include "social.h"
#include "suite.h"

#include <ctime>

namespace lumbrel {

namespace {

constexpr int64_t kBuildEpoch = 1767225600; // 2026-01-01 00:00 UTC: build numbers count minutes from here

// The release date as members see it: India time, day-month-year.
std::string buildDate(int64_t build)
{
    // Adds 330 minutes (5 h 30) before formatting in UTC. Example: build 1110 gives (1110 + 330) ×
    // 60 = 86400 s, exactly one day after the epoch day's midnight.
    std::time_t t = std::time_t(kBuildEpoch + (build + 330) * 60);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%d-%m-%Y", &tm);
    return buf;
}

// Escapes first and then turns newlines into <br>, so the inserted tags survive while anything in
// the text stays escaped.
std::string withBreaks(const std::string &text)
{
    std::string out;
    for (char ch : escapeHtml(text)) {
        if (ch == '\n')
            out += "<br>";
        else
            out.push_back(ch);
    }
    return out;
}

// A non-array or empty value yields an empty string. Non-string items are shown as their escaped
// JSON text.
std::string listOf(const Json &items, const char *tag)
{
    if (!items.is_array() || items.empty())
        return {};
    std::string out = std::string("<") + tag + ">";
    for (const auto &i : items)
        out += "<li>" + escapeHtml(i.is_string() ? i.get<std::string>() : i.dump()) + "</li>";
    return out + "</" + tag + ">";
}

// Only exactly 1 takes the singular: 0 gives "0 likes".
std::string counted(int64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Below 1024 bytes it shows whole bytes, above that one-decimal KB: 1536 gives "1.5 KB", and
// larger sizes stay in KB.
std::string sizeText(size_t bytes)
{
    char buf[32];
    if (bytes < 1024)
        std::snprintf(buf, sizeof buf, "%zu bytes", bytes);
    else
        std::snprintf(buf, sizeof buf, "%.1f KB", double(bytes) / 1024);
    return buf;
}

// Renders each media URL of a post card. A YouTube or Vimeo embed gets an iframe plus a link, any
// other embed only a link, a video post a player with its poster, and anything else an image. Kind
// and embed apply to every item alike.
std::string mediaHtml(const Json &card)
{
    const std::string embed = card["embed"], kind = card["kind"], thumb = card["thumb"];
    std::string out;
    for (const auto &m : card["media"]) {
        const std::string url = escapeHtml(m.get<std::string>());
        if (embed == "youtube" || embed == "vimeo")
            out += "<div class=\"embed\"><iframe src=\"" + url + "\" title=\"Video\" allowfullscreen></iframe></div>"
                   "<p><a href=\"" + url + "\">Watch on " + (embed == "youtube" ? "YouTube" : "Vimeo") + "</a></p>";
        else if (!embed.empty())
            out += "<p><a href=\"" + url + "\">Watch the video</a></p>";
        else if (kind == "video")
            out += "<video controls preload=\"metadata\"" + (thumb.empty() ? "" : " poster=\"" + escapeHtml(thumb) + "\"") +
                   " src=\"" + url + "\"></video>";
        else
            out += "<p><img alt=\"\" src=\"" + url + "\"></p>";
    }
    return out;
}

} // namespace

void App::installPages(httplib::Server &s)
{
    // The link a member copies with Share. Public and unlisted posts open for
    // anyone who has it (unlisted ones only with their key); members-only posts need a signed-in visitor, and a
    // visitor the author blocked sees nothing.
    get(s, R"(/lumbrel/public/(\d+))", [](Call &c) {
        const int64_t id = pathId(c);
        const std::string src = c.param("src");
        // "src" is optional, but when given it must be kPostSrc or "root".
        if (!src.empty() && src != kPostSrc && src != "root")
            fail(404, "This post is not available.", "not_found");
        // These stay empty and owner stays 0 when no post has this id.
        std::string visibility, shareKey;
        int64_t owner = 0;
        {
            auto st = c.db->prep("SELECT visibility, user_id, share_key FROM posts WHERE id = ?");
            st.bind(id);
            if (st.step()) {
                visibility = st.text(0);
                owner = st.i64(1);
                shareKey = st.text(2);
            }
        }
        // An unlisted post opens only with the key of the link its author
        // shared, so counting ids finds nothing.
        const bool keyed = visibility != "unlisted" || (!shareKey.empty() && c.param("key") == shareKey);
        // Every refusal gives the same 404, so a visitor cannot tell a missing post from a hidden
        // one.
        if (owner == 0 || !keyed || (visibility == "members" && !c.user) || (c.user && blocks(*c.db, owner, c.user->id)))
            fail(404, "This post is not available.", "not_found");
        // A signed-out visitor is passed as user id 0.
        const Json card = postCard(*c.db, c.user ? c.user->id : 0, id);
        const std::string &origin = c.app.config().publicOrigin;
        const std::string name = card["name"], handle = card["owner"], caption = card["caption"];
        std::string cover = card["thumb"];
        // Falls back to the first media URL only for image posts without an embed; videos rely on
        // their thumb.
        if (cover.empty() && card["embed"] == "" && card["kind"] != "video" && !card["media"].empty())
            cover = card["media"][0];
        // Site-relative paths get the public origin prepended, so the og:image value is an
        // absolute URL.
        if (cover.rfind("/", 0) == 0)
            cover = origin + cover;

        std::string head = "<meta property=\"og:type\" content=\"article\">"
                           "<meta property=\"og:title\" content=\"" + escapeHtml(name + " on Lumbrel") + "\">"
                           "<meta property=\"og:description\" content=\"" + escapeHtml(caption) + "\">";
        if (!cover.empty())
            head += "<meta property=\"og:image\" content=\"" + escapeHtml(cover) + "\">";
        // Unlisted and members-only posts ask search engines not to index the page.
        if (visibility != "public")
            head += "<meta name=\"robots\" content=\"noindex\">";

        std::string body = "<header class=\"author\">";
        if (card["avatar"] != "")
            body += "<img class=\"avatar\" alt=\"\" src=\"" + escapeHtml(card["avatar"]) + "\">";
        body += "<div><strong>" + escapeHtml(name) + "</strong> <span class=\"dim\">@" + escapeHtml(handle) + "</span>";
        if (card["location"] != "")
            body += "<br><span class=\"dim\">" + escapeHtml(card["location"]) + "</span>";
        body += "</div></header>" + mediaHtml(card);
        if (!caption.empty())
            body += "<p><strong>" + escapeHtml(name) + "</strong> " + withBreaks(caption) + "</p>";
        if (!card["tags"].empty()) {
            body += "<p class=\"tags\">";
            for (const auto &t : card["tags"])
                body += "#" + escapeHtml(t) + " ";
            body += "</p>";
        }
        const std::string created = card["created_at"];
        // The first 10 characters of the ISO timestamp give its date part.
        body += "<p class=\"dim\">" + counted(card["likes"], "like", "likes") + " · " +
                counted(card["comments"], "comment", "comments") + " · " + escapeHtml(created.substr(0, 10)) +
                (card["ai_made"] == true ? " · Made with AI" : "") + "</p>";

        // Fetches the newest 20 comments.
        auto st = c.db->prep("SELECT u.username, u.display, c.text FROM comments c JOIN users u ON u.id = c.user_id "
                             "WHERE c.post_id = ? ORDER BY c.id DESC LIMIT 20");
        st.bind(id);
        std::string comments;
        while (st.step()) {
            const std::string who = st.text(1).empty() ? st.text(0) : st.text(1);
            // Prepending each row reverses the DESC order, so the page shows these comments oldest
            // first.
            comments = "<li><strong>" + escapeHtml(who) + "</strong> " + withBreaks(st.text(2)) + "</li>" + comments;
        }
        if (!comments.empty())
            body += "<ul class=\"comments\">" + comments + "</ul>";
        body += "<p class=\"dim\">Open Lumbrel to like, comment on or save this post.</p>";
        sendHtml(c.res, htmlPage(name, body, head));
    });

    // The web home of each catalogued app; the catalogue's "web" folder points here.
    get(s, "/static/([a-z0-9_]+)/?", [this](Call &c) {
        const std::string id = c.req.matches[1];
        const SuiteApp *app = nullptr;
        // A linear scan over the catalogue; if ids repeated, the last match would win.
        for (const auto &a : suiteApps())
            if (id == a.id)
                app = &a;
        if (!app)
            fail(404, "Not found.", "not_found");
        std::string body = "<h1>" + escapeHtml(std::string(app->emoji) + " " + app->name) + "</h1><p>" +
                           escapeHtml(app->about) + "</p><p lang=\"hi\">" + escapeHtml(app->aboutHi) + "</p>";
        // Only this id gets the download section; other apps get a pointer to the in-app apps
        // page.
        if (id == "lumbrel") {
            body += "<h2>Download</h2><p>Installed copies update themselves.</p><ul>";
            // Any platform other than "windows" is labelled Linux.
            for (const Release &r : releases_)
                body += "<li><a href=\"/static/releases/" + escapeHtml(r.file) + "\">" +
                        (r.platform == "windows" ? "Windows" : "Linux") + "</a> · version " + std::to_string(r.build) +
                        ", released " + buildDate(r.build) + " · " + sizeText(r.archive.size()) +
                        "<br><code>SHA-256 " + r.sha256 + "</code></li>";
            // Shows the public key derived from the configured release seed, or from the demo seed
            // with a note when none is configured.
            body += "</ul><p class=\"dim\">Archives are signed with the Ed25519 key <code>" +
                    releasePublicKeyHex(cfg_.releaseSeed.value_or(demoReleaseSeed())) + "</code>" +
                    (cfg_.releaseSeed ? "" : " (the public demo key)") + ".</p>";
        } else {
            body += "<p class=\"dim\">Find it on the QUOVAN apps page inside any of our apps.</p>";
        }
        body += "<p><a href=\"/help/\">Help &amp; support</a> · <a href=\"/legal/terms\">Terms</a> · "
                "<a href=\"/legal/privacy\">Privacy</a></p>";
        sendHtml(c.res, htmlPage(app->name, body));
    });

    // Where the sign-in screen sends a member who forgot the password.
    get(s, "/account/reset/?", [](Call &c) {
        sendHtml(c.res, htmlPage("Reset your password",
                                 "<h1>Reset your password</h1><p>Your QUOVAN account has one password for every "
                                 "QUOVAN app and the website. Write to <a href=\"mailto:support@lumbrel.example\">"
                                 "support@lumbrel.example</a> from your account's email address with your user name, "
                                 "and we send you a link to choose a new one.</p>"));
    });

    // The full help centre the app links to.
    get(s, "/help/?", [](Call &c) {
        // The topics come in the language chosen by the "lang" parameter.
        const Json &topics = helpTopics(c.param("lang"));
        std::string body = "<h1>🛟 Help &amp; support</h1><nav><ul>";
        // The navigation anchors use the same ids as the sections below, so each link jumps to its
        // section.
        for (const auto &t : topics)
            body += "<li><a href=\"#" + escapeHtml(t.value("id", "")) + "\">" + escapeHtml(t.value("title", "")) + "</a></li>";
        body += "</ul></nav>";
        for (const auto &t : topics) {
            body += "<section id=\"" + escapeHtml(t.value("id", "")) + "\"><h2>" + escapeHtml(t.value("icon", "📘")) + " " +
                    escapeHtml(t.value("title", "")) + "</h2><p>" + escapeHtml(t.value("purpose", "")) + "</p>";
            // Each subsection appears only when the topic has that key, though an empty list still
            // prints its heading.
            if (t.contains("steps"))
                body += "<h3>Steps</h3>" + listOf(t["steps"], "ol");
            if (t.contains("flow"))
                body += "<h3>How it works</h3>" + listOf(t["flow"], "ul");
            if (t.contains("tips"))
                body += "<h3>Tips</h3>" + listOf(t["tips"], "ul");
            body += "</section>";
        }
        body += "<h2>Still stuck?</h2><p>Open Help &amp; support in the app and press Contact support: "
                "we reply on your phone or email.</p>";
        sendHtml(c.res, htmlPage("Help & support", body));
    });
}

} // namespace lumbrel
