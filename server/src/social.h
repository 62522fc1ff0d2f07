// Helpers shared by the social endpoints: post cards, visibility, blocks,
// activity entries, rules checks and streamed uploads.
#pragma once

#include "app.h"

#include <chrono>
#include <map>
#include <set>
#include <vector>

namespace lumbrel {

constexpr const char *kPostSrc = "lumbrel";
constexpr const char *kStorySrc = "stories";
constexpr const char *kVideoSrc = "shorts";
constexpr int64_t kStorySeconds = 24 * 3600;
constexpr int kFeedPageSize = 10;
constexpr int kGridPageSize = 12;

// Versions of the two rule sets; raising one asks everybody again.
constexpr int kPlatformRulesVersion = 1;
constexpr int kSocialRulesVersion = 1;
constexpr int64_t kRulesReminderSeconds = 90 * 24 * 3600;

int64_t pathId(const Call &c, size_t index = 1);
// A page number from the query; absent reads as 0, anything but a number is a 400.
int pageParam(const Call &c);
// A collection id sent as a number or as digits; none for null, "", "none".
std::optional<int64_t> parseCollectionId(const Json &v);
// The member named in the path, or a 404.
User pathUser(Call &c, size_t index = 1);
// Checks the "src" tag a client echoes back; an empty tag is fine.
void checkSrc(const Call &c, const char *expected);

bool blocks(Db &db, int64_t blocker, int64_t blocked);
bool blockedEitherWay(Db &db, int64_t a, int64_t b);

// Posting needs both rule sets accepted; otherwise 403 with "accept_rules".
void requireRules(Call &c);
bool rulesAccepted(Db &db, int64_t userId, const char *kind, int version);

// The posts as the client's card records, seen by `viewer`, in the order
// given; posts that do not exist are left out.
Json postCards(Db &db, int64_t viewer, const std::vector<int64_t> &postIds);
// One card, or null when the post does not exist.
Json postCard(Db &db, int64_t viewer, int64_t postId);
// The public page of a post; an unlisted post's page needs its share key.
std::string sharePath(int64_t postId, const std::string &visibility, const std::string &shareKey);
// The post if `viewer` may open it, else a 404.
Json visiblePostCard(Call &c, int64_t postId);
Json cardsFrom(Db &db, int64_t viewer, Stmt &idsQuery, int limit, bool &hasMore);

// Records an activity entry for `recipient`; nothing for one's own actions.
void notify(Db &db, int64_t recipient, int64_t actor, const char *kind,
            std::optional<int64_t> postId = std::nullopt, const std::string &text = {},
            const std::string &sub = {});
// Names after "@" in a text, lower-cased, each once.
std::vector<std::string> mentions(const std::string &text);
// "#a, b #c" → {"a", "b", "c"}.
std::vector<std::string> splitTags(const std::string &text);

struct StoredFile {
    std::string field;
    std::string url;  // "/media/..." path the client makes absolute
    std::string disk; // file on disk
    bool video = false;
};
// The files of an upload are noted in the database before they are written;
// the note goes once the request is over, when each has its row or is removed
// again. Notes left by a crash are swept at the next start.
class UploadForm {
public:
    UploadForm(Db &db, const Config &cfg) : db_(&db), cfg_(&cfg) {}
    UploadForm(UploadForm &&o) noexcept;
    ~UploadForm();

    std::map<std::string, std::string> fields;
    std::vector<StoredFile> files;

    // Notes a file about to be written under the media folder (a thumbnail).
    void expect(const std::string &url);
    void discard(); // removes every file of the upload again

private:
    Db *db_;
    const Config *cfg_;
    std::vector<std::string> expected_;
};
// Streams a multipart body to disk under media/<folder>. Refuses a body past
// the size limit with 413, unknown file types with 400.
UploadForm receiveUpload(Call &c, const httplib::ContentReader &reader,
                         const std::set<std::string> &fileFields, size_t maxFiles,
                         bool videos, const std::string &folder);

std::string mediaUrl(const std::string &relative);
// Narrows the request's byte ranges to one range inside a file of `size`
// bytes; false, with a 416 reply, when none of them touches the file.
bool fitRanges(const httplib::Request &req, httplib::Response &res, uint64_t size);
// Sends the `size` bytes `provider` writes; the library cuts them to the range
// fitRanges left.
void sendRangedContent(httplib::Response &res, uint64_t size, const std::string &type,
                       httplib::ContentProvider provider);
// Disk path of a "/media/..." address under the media folder; empty when the
// address is not one of ours.
std::string mediaDiskPath(const Config &cfg, const std::string &url);
void removeMediaFile(const Config &cfg, const std::string &url);

// Rings of the stories bar for `me`: own ring first, then unseen, newest first.
Json storyRings(Db &db, int64_t me);
Json commentJson(Stmt &st); // columns: id, username, display, text, created_at

// Counts characters, not bytes, of UTF-8 text.
size_t textLength(const std::string &s);

// A page in the app's colours; `headHtml` adds meta tags.
std::string htmlPage(const std::string &title, const std::string &bodyHtml, const std::string &headHtml = {});
std::string escapeHtml(const std::string &s);
// Sends a page with the headers that keep it from being sniffed, framed or
// made to load anything else.
void sendHtml(httplib::Response &res, const std::string &html);

// Runs a program with a fixed argument vector (no shell); true on exit code 0.
// A program still running after `limit` is killed and counts as failed.
bool runProgram(const std::vector<std::string> &argv, std::chrono::milliseconds limit);
// First frame of a video as a JPEG picture.
bool makeVideoThumb(const std::string &video, const std::string &jpeg);

} // namespace lumbrel
