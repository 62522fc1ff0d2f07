// Demo posts, stories, conversations, activity and reels, built from the free
// photographs of Debian's wallpaper packages. Pictures and videos are made at
// seed time with ImageMagick and ffmpeg and kept in the media folder, so a
// second seed with the same folder makes nothing again.
#include "seed.h"
#include "social.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <unistd.h>

namespace lumbrel {

namespace fs = std::filesystem;

namespace {

// One source picture. The file is a "mate:" or "lomiri:" prefix plus a file name, resolved by
// photoPath; the first space-separated word of tags becomes the caption's hashtag.
struct Photo {
    const char *file;
    const char *owner;
    const char *caption;
    const char *tags;
    const char *place;
};

// Folder for sources with the "mate:" prefix.
const char *const kMate = "/usr/share/backgrounds/mate/nature/";
// Folder for every other prefix.
const char *const kLomiri = "/usr/share/backgrounds/";

// Order matters: reels, video posts, link posts, stories and the avatar formula all pick pictures
// by index here, so reordering or inserting entries changes which picture each of them uses.
const std::vector<Photo> kPhotos = {
    {"mate:Aqua.jpg", "ravi", "One drop, a thousand ripples. Shot at 1/4000 s.", "water macro", "Kochi, Kerala"},
    {"mate:Blinds.jpg", "ravi", "Monsoon green, straight from the garden.", "monsoon green", "Alappuzha"},
    {"lomiri:Bridge_by_Sander_Klootwijk.jpg", "asha", "Looking up from the cable bridge.", "architecture sky street", "Mumbai"},
    {"lomiri:Dragonfly_by_Bolly.jpg", "arjun", "Spring buds on the morning ride.", "spring trees cycling", "Shillong"},
    {"mate:Dune.jpg", "tara", "Sea breeze and tall grass before the tide comes in.", "beach sea", "Gokarna"},
    {"mate:FreshFlower.jpg", "meera", "Marigold season is here.", "flowers festival", "Pune"},
    {"mate:Garden.jpg", "meera", "Red petals after the rain, outside the temple.", "flowers garden", "Madurai"},
    {"mate:GreenMeadow.jpg", "arjun", "Fresh cut grass, fresh start.", "green morning", "Chandigarh"},
    {"mate:LadyBird.jpg", "tara", "Tiny visitor on the forget-me-nots.", "macro insects", "Darjeeling"},
    {"lomiri:Picture_0B_by_freespace.jpg", "zoya", "Figs for breakfast, the way nani served them.", "food breakfast", "Old Delhi"},
    {"lomiri:Picture_1A_by_freespace.jpg", "diya", "Brushes waiting for colour in the print workshop.", "textiles colour craft", "Ahmedabad"},
    {"mate:RainDrops.jpg", "ravi", "After the first rain.", "monsoon macro", "Kochi, Kerala"},
    {"mate:Storm.jpg", "asha", "Storm rolling in over the highway.", "roadtrip storm", "NH 48"},
    {"mate:TwoWings.jpg", "asha", "Make a wish.", "macro dandelion", "Bengaluru"},
    {"lomiri:Wine_by_Jakkub_Mede.jpg", "meera", "Rehearsal corner: the mridangam waits for the evening.", "music rehearsal", "Chennai"},
    {"mate:YellowFlower.jpg", "diya", "This yellow is going into the next print.", "flowers yellow colour", "Ahmedabad"},
    {"lomiri:aitzgorri_by_Aitzol_Berasategi.jpg", "kabir", "Autumn on the ridge.", "mountains trek autumn", "Kullu"},
    {"lomiri:free_by_Peter_Nerlich.jpg", "neel", "A bird that never leaves the café.", "cafe kolkata", "College Street, Kolkata"},
    {"lomiri:friends_by_Aitzol_Berasategi.jpg", "neel", "Two neighbours checking on the street.", "dogs street", "Kolkata"},
    {"lomiri:greentock_by_Peter_Nerlich.jpg", "zoya", "Time for chai.", "chai home", "Old Delhi"},
    {"lomiri:life_by_Aitzol_Berasategi.jpg", "kabir", "Forest stream on the way up.", "trek water forest", "Kasol"},
    {"lomiri:picosdeeuropa_by_Aitzol_Berasategi.jpg", "kabir", "Trail to the pass, day three.", "himalaya trek mountains", "Spiti"},
    {"lomiri:seeding_by_Clements_Engelhardt.jpg", "tara", "Evening light on the dandelions.", "goldenhour", "Munnar"},
    {"lomiri:sunset_by_Aitzol_Berasategi.jpg", "demo", "Sunset from the top. Worth the 5 am start.", "sunset hills", "Nandi Hills"},
    {"mate:Wood.jpg", "diya", "Old teak, new table.", "wood craft", "Ahmedabad"},
};

// Captions for the second and third rounds of posts, picked by (i + round) % 8.
const std::vector<const char *> kMoreCaptions = {
    "Another frame from the same walk.", "Could not pick just one.", "The light was perfect today.",
    "Throwback to this one.", "Slow morning.", "Closer look.", "Still thinking about this place.",
    "Saved the best crop for last.",
};

// Comment texts, picked by (post index + comment index) % 10.
const std::vector<const char *> kComments = {
    "Stunning! 😍", "Where is this exactly?", "The colours here are unreal.", "Adding this to my list.",
    "What camera did you use?", "Beautiful light.", "This made my day.", "Wow, the detail!",
    "Take me there next time.", "Frame-worthy.",
};

// Splits at the first colon and joins the rest to the prefix's folder, e.g. "mate:Aqua.jpg"
// becomes "/usr/share/backgrounds/mate/nature/Aqua.jpg".
std::string photoPath(const std::string &source)
{
    auto colon = source.find(':');
    return std::string(source.substr(0, colon) == "mate" ? kMate : kLomiri) + source.substr(colon + 1);
}

// Runs the jobs on every core; true when all succeeded.
bool runAll(std::vector<std::function<bool()>> &jobs)
{
    // Shared job index: each worker claims the next job with one atomic increment, so every job
    // runs once no matter which thread takes it.
    std::atomic<size_t> next{0};
    // Any failed job clears this, but the remaining jobs still run, so one failure does not stop
    // the other files being made.
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    // At least two workers, also when hardware_concurrency reports 0 because the count is unknown.
    const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
        workers.emplace_back([&] {
            // The post-increment hands out the old value, so indexes 0, 1, 2… are each taken once.
            for (size_t j; (j = next++) < jobs.size();)
                if (!jobs[j]())
                    ok = false;
        });
    // All workers must finish before ok is read and before next, ok and jobs go out of scope.
    for (auto &w : workers)
        w.join();
    return ok;
}

// Writes to a temporary name first, so a half-made file is never taken as done.
bool makeOnce(const fs::path &out, const std::function<bool(const std::string &tmp)> &make)
{
    // An existing output counts as done without looking inside it; the rename below is the only
    // way a file gets this name, so a file found here is complete.
    if (fs::exists(out))
        return true;
    // The throwing overload: a folder that cannot be made raises an exception instead of returning
    // false.
    fs::create_directories(out.parent_path());
    // Unique per process and thread: test servers may seed one shared folder at once.
    const std::string tmp = out.string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    if (!make(tmp))
        return false;
    std::error_code ec;
    // The error-code form turns a failed rename into false instead of an exception; if another
    // seed finished the same file first, its copy is replaced by an equal one.
    fs::rename(tmp, out, ec);
    return !ec;
}

// Generous: the machine may be busy with several seeds at once.
constexpr std::chrono::minutes kSeedProgramLimit{5};

// Makes a w×h JPEG that fills the frame. The jpeg:size hint at twice the target lets large JPEGs
// be decoded smaller, "^" resizes so both sides reach at least the target, and gravity chooses
// which part -extent keeps. Example: a 1920×1080 source for 1080×1350 becomes 2400×1350, then 1080
// columns are kept. -strip drops metadata, and the "jpg:" prefix fixes the format because the
// temporary name has no .jpg ending.
bool picture(const std::string &src, const fs::path &out, int w, int h, const char *gravity)
{
    return makeOnce(out, [&](const std::string &tmp) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        return runProgram({"convert", "-define", "jpeg:size=" + std::to_string(w * 2) + "x" + std::to_string(h * 2), src,
                           "-auto-orient", "-resize", size + "^", "-gravity", gravity, "-extent", size, "-strip",
                           "-quality", "84", "jpg:" + tmp},
                          kSeedProgramLimit);
    });
}

// A few seconds of slow pan across a picture.
bool panVideo(const fs::path &still, const fs::path &out, int w, int h, int seconds)
{
    // Scales the still to 1.3 times the frame height, then slides a w×h crop from the left edge to
    // the right edge over the clip, centred vertically. Example for a video post: a 1600×832 still
    // scaled to height 640 × 13 / 10 = 832 stays 1600 wide, and x runs from 0 to 960 over 4 s.
    // yuv420p and +faststart favour wide playback and starting before the whole file has arrived;
    // -f mp4 is needed because the temporary name has no extension.
    return makeOnce(out, [&](const std::string &tmp) {
        const std::string vf = "scale=-2:" + std::to_string(h * 13 / 10) + ",crop=" + std::to_string(w) + ":" +
                               std::to_string(h) + ":x='(iw-" + std::to_string(w) + ")*t/" + std::to_string(seconds) +
                               "':y='(ih-" + std::to_string(h) + ")/2',format=yuv420p";
        return runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-loop", "1", "-framerate", "25", "-i",
                           still.string(), "-vf", vf, "-t", std::to_string(seconds), "-r", "25", "-c:v", "libx264",
                           "-preset", "veryfast", "-crf", "26", "-movflags", "+faststart", "-f", "mp4", tmp},
                          kSeedProgramLimit);
    });
}

// One post waiting to be written. media and thumb stay relative until the insert turns them into
// URLs with mediaUrl; an empty thumb is stored as an empty string. people holds the usernames
// tagged in the post.
struct SeedPost {
    std::string owner;
    std::string caption;
    std::string tags;
    std::string place;
    std::vector<std::string> media; // relative to the media folder
    std::string thumb;
    std::string kind = "image";
    std::string embed; // with a link: the outside site that plays it
    std::string link;  // the player address of a video-link post
    std::string visibility = "public";
    bool aiMade = false;
    std::vector<std::string> people;
};

} // namespace

// Works in two phases: it queues every picture and video job while building the posts in memory,
// runs all jobs in parallel, and only then writes rows, so failed media leave the database
// untouched. base is the reference time in seconds. Most rows are dated before it; likes and
// comments follow their post by minutes. Each member of kDemoMembers must already exist as a user.
void App::seedContent(Db &db, int64_t base)
{
    const fs::path media = cfg_.mediaDir;
    std::vector<std::function<bool()>> jobs;
    // Five crop anchors; taking an index modulo 5 gives repeats of one photograph different crops.
    const char *gravities[] = {"center", "west", "east", "north", "south"};

    // Avatars: a square from each member's photograph.
    std::map<std::string, std::string> avatars;
    {
        size_t i = 0;
        for (const auto &m : kDemoMembers) {
            // Index (i * 7 + 2) % 25: member 0 gets picture 2, member 1 picture 9. Because 7 and
            // 25 share no factor, up to 25 members each get a different picture.
            const Photo &p = kPhotos[(i * 7 + 2) % kPhotos.size()];
            const std::string rel = std::string("seed/avatars/") + m.username + ".jpg";
            // The URL is stored now; its file is made later by the queued job.
            avatars[m.username] = mediaUrl(rel);
            const std::string src = photoPath(p.file);
            const char *g = gravities[i % 5];
            // Captures by value because the job runs on another thread after this loop has moved
            // on.
            jobs.push_back([=] { return picture(src, media / rel, 256, 256, g); });
            ++i;
        }
    }

    // Posts: every photograph twice, half of them three times, in different crops.
    std::vector<SeedPost> posts;
    // Round 0 and round 1 each give 25 posts; round 2 skips odd indexes and gives 13, so the list
    // holds 63 posts before the video and link posts are added.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < kPhotos.size(); ++i) {
            if (round == 2 && i % 2 == 1)
                continue;
            const Photo &p = kPhotos[i];
            SeedPost sp;
            // Round 2 hands the picture to another member, chosen by (i / 2) over the member list.
            sp.owner = round == 2 ? kDemoMembers[(i / 2) % kDemoMembers.size()].username : p.owner;
            sp.caption = round == 0 ? std::string(p.caption)
                                    : std::string(kMoreCaptions[(i + size_t(round)) % kMoreCaptions.size()]);
            // Appends the first tag as a hashtag: "water macro" gives " #water"; a single-word tag
            // is used whole.
            sp.caption += " #" + std::string(p.tags).substr(0, std::string(p.tags).find(' '));
            sp.tags = p.tags;
            sp.place = p.place;
            // Marks round-1 posts 4, 13 and 22.
            sp.aiMade = round == 1 && i % 9 == 4;
            // Members-only for round-1 posts 3 and 14; every other post is public.
            sp.visibility = (round == 1 && i % 11 == 3) ? "members" : "public";
            // Carousels: round-0 posts at multiples of 4 get three pictures, round-1 posts with i
            // % 5 == 2 get two, all others one. Example: round 0, i = 0 makes p0-0-0, p0-0-1 and
            // p0-0-2.
            const int pieces = (round == 0 && i % 4 == 0) ? 3 : (round == 1 && i % 5 == 2) ? 2 : 1;
            // Portrait (1080×1350) when (i + round) % 3 == 0, square otherwise.
            const bool portrait = (i + size_t(round)) % 3 == 0;
            for (int j = 0; j < pieces; ++j) {
                // Round, photo and piece together give each job its own output file, so no two
                // parallel jobs write the same path.
                const std::string rel = "seed/posts/p" + std::to_string(round) + "-" + std::to_string(i) + "-" +
                                        std::to_string(j) + ".jpg";
                const std::string src = photoPath(p.file);
                // Each piece of a carousel gets another crop anchor, so the pieces differ.
                const char *g = gravities[(size_t(j) + size_t(round) * 3 + i) % 5];
                jobs.push_back([=] { return picture(src, media / rel, 1080, portrait ? 1350 : 1080, g); });
                sp.media.push_back(rel);
            }
            posts.push_back(std::move(sp));
        }
    }
    // Tagged people make "tag" activity for the demo member.
    posts[3].people = {"demo"};
    posts[16].people = {"demo", "asha"};

    // Short videos: reels (vertical), two video posts and two video stories.
    struct Clip {
        size_t photo;
        const char *name;
        const char *title;
        const char *owner;
    };
    // Names must stay unique because they name files; the stories and the two outside videos below
    // refer to the reel files "storm", "trail", "sunset" and "storm" by name.
    const std::vector<Clip> reels = {
        {12, "storm", "Racing the storm home", "asha"},      {0, "drop", "Slow-motion drops", "ravi"},
        {20, "stream", "Sound of the forest stream", "kabir"}, {23, "sunset", "Golden hour in 20 seconds", "demo"},
        {22, "dandelions", "Dandelion field at dusk", "tara"}, {21, "trail", "Trail to the pass", "kabir"},
    };
    for (const auto &c : reels) {
        const std::string still = "seed/stills/" + std::string(c.name) + ".jpg";
        const std::string clip = "seed/reels/" + std::string(c.name) + ".mp4";
        const std::string src = photoPath(kPhotos[c.photo].file);
        // The pan needs a wider picture than the frame.
        const std::string wide = "seed/stills/" + std::string(c.name) + "-wide.jpg";
        // Chained with && in one job so the video starts only once its wide still exists; separate
        // jobs run in any order.
        jobs.push_back([=] {
            return picture(src, media / still, 720, 1280, "center") &&
                   picture(src, media / wide, 1664, 936, "center") &&
                   panVideo(media / wide, media / clip, 720, 1280, 5);
        });
    }
    // Video posts of pictures 4 and 17.
    for (size_t k : {4, 17}) {
        const std::string wide = "seed/stills/post" + std::to_string(k) + "-wide.jpg";
        const std::string clip = "seed/posts/video" + std::to_string(k) + ".mp4";
        const std::string still = "seed/posts/video" + std::to_string(k) + ".jpg";
        const std::string src = photoPath(kPhotos[k].file);
        jobs.push_back([=] {
            return picture(src, media / still, 1080, 1080, "center") &&
                   picture(src, media / wide, 1600, 832, "center") && panVideo(media / wide, media / clip, 640, 640, 4);
        });
        SeedPost sp;
        sp.owner = kPhotos[k].owner;
        sp.caption = std::string(kPhotos[k].caption) + " (in motion)";
        sp.tags = kPhotos[k].tags;
        sp.place = kPhotos[k].place;
        sp.kind = "video";
        sp.media = {clip};
        sp.thumb = still;
        // Inserted at k % 7: picture 4's post goes to index 4, then picture 17's to index 3, which
        // pushes the first to 5. List position sets the post's age below.
        posts.insert(posts.begin() + long(k % 7), std::move(sp));
    }
    // Video-link posts: a poster of our own, the film on an outside site.
    struct LinkClip {
        size_t photo;
        const char *owner, *caption, *embed, *link;
        long at;
    };
    // Inserted at 1 and then 12, which shifts the two video posts to indexes 4 and 6 and leaves 67
    // posts in all.
    for (const LinkClip &l : {LinkClip{3, "arjun", "Big Buck Bunny, the open movie every video player is tested with.",
                                       "youtube", "https://www.youtube.com/embed/aqz-KE-bpKQ", 1},
                              LinkClip{17, "neel", "Sunday matinee: Big Buck Bunny on Vimeo.", "vimeo",
                                       "https://player.vimeo.com/video/1084537", 12}}) {
        // The embed names the poster file, so the two link posts must have different embeds.
        const std::string poster = std::string("seed/posts/link-") + l.embed + ".jpg";
        const std::string src = photoPath(kPhotos[l.photo].file);
        jobs.push_back([=] { return picture(src, media / poster, 1280, 720, "center"); });
        SeedPost sp;
        sp.owner = l.owner;
        sp.caption = std::string(l.caption) + " #film";
        sp.tags = "film openmovie";
        sp.kind = "video";
        sp.embed = l.embed;
        sp.link = l.link;
        sp.thumb = poster;
        posts.insert(posts.begin() + l.at, std::move(sp));
    }
    // Picture stories.
    const std::vector<std::pair<const char *, size_t>> storyStills = {
        {"asha", 13}, {"ravi", 11}, {"meera", 5}, {"meera", 14}, {"zoya", 19}, {"kabir", 16}, {"demo", 7}, {"tara", 8}, {"kabir", 21},
    };
    for (size_t i = 0; i < storyStills.size(); ++i) {
        const std::string rel = "seed/stories/s" + std::to_string(i) + ".jpg";
        const std::string src = photoPath(kPhotos[storyStills[i].second].file);
        jobs.push_back([=] { return picture(src, media / rel, 720, 1280, "center"); });
    }

    // Jobs that finished keep their files, and the next seed reuses them through makeOnce.
    if (!runAll(jobs))
        throw std::runtime_error("making the demo media failed: run scripts/setup (it installs imagemagick, ffmpeg, "
                                 "mate-backgrounds and lomiri-wallpapers-16.04)");

    // Username to user id, filled for every demo member before any row refers to them.
    std::map<std::string, int64_t> id;
    for (const auto &m : kDemoMembers) {
        // Dereferenced without a check, so a demo member missing from users stops the seed here.
        auto u = loadUserByName(db, m.username);
        id[m.username] = u->id;
        db.prep("UPDATE users SET avatar = ? WHERE id = ?").bind(avatars[m.username], u->id).run();
    }
    // Timestamps are in seconds.
    const int64_t hour = 3600, day = 24 * hour;
    // Writes an activity row directly; one's own actions leave none. Entries more than two days
    // older than base start as seen, e.g. at = base − 3 days gives seen = true.
    auto activity = [&](const std::string &to, const std::string &from, const char *kind, std::optional<int64_t> post,
                        const std::string &text, const std::string &sub, int64_t at) {
        if (to == from)
            return;
        db.prep("INSERT INTO activity (user_id, actor_id, kind, post_id, text, sub, seen, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(id[to], id[from], kind, post, text, sub, at < base - 2 * day, at)
            .run();
    };

    // Everyone has accepted the rules except "kiran", who shows the rules screen.
    for (const auto &m : kDemoMembers) {
        if (std::string(m.username) == "kiran")
            continue;
        // Both rule sets at their current versions, so these members pass rulesAccepted; OR IGNORE
        // keeps a row that already exists.
        for (const char *kind : {"platform", "social"})
            db.prep("INSERT OR IGNORE INTO rules_acceptances (user_id, kind, version, lang, accepted_at) VALUES (?, ?, ?, 'en', ?)")
                .bind(id[m.username], kind, kind == std::string("platform") ? kPlatformRulesVersion : kSocialRulesVersion,
                      base - 10 * day)
                .run();
    }

    // Follows: the demo member follows six people; the last three show up as suggestions.
    const std::vector<std::pair<const char *, std::vector<const char *>>> follows = {
        {"demo", {"asha", "ravi", "meera", "kabir", "zoya", "arjun"}},
        {"asha", {"demo", "ravi", "neel", "tara", "kabir"}},
        {"ravi", {"demo", "asha", "tara", "meera"}},
        {"meera", {"demo", "asha", "diya", "zoya"}},
        {"kabir", {"arjun", "asha", "tara"}},
        {"zoya", {"meera", "neel", "diya", "demo"}},
        {"arjun", {"kabir", "ravi"}},
        {"diya", {"meera", "zoya", "asha"}},
        {"neel", {"demo", "zoya", "asha"}},
        {"tara", {"demo", "ravi", "kabir"}},
        {"kiran", {"asha"}},
    };
    // Running count over all 38 follow pairs that spreads their dates from 40 days ago down to 3
    // days ago.
    int n = 0;
    for (const auto &[who, whom] : follows)
        for (const char *w : whom) {
            // Example: n = 0 gives base − 40 days; n = 5 gives base − 35 days + 485 s.
            const int64_t at = base - (40 - n % 40) * day + n * 97;
            db.prep("INSERT OR IGNORE INTO follows (follower_id, followee_id, created_at) VALUES (?, ?, ?)")
                .bind(id[who], id[w], at)
                .run();
            // Follows of the demo member get a recent activity time instead, within the last five
            // days, e.g. n = 6 gives base − 1 day − 3 hours; the follow row keeps at.
            activity(w, who, "follow", std::nullopt, "", "", std::string(w) == "demo" ? base - (n % 5) * day - 3 * hour : at);
            ++n;
        }

    // Posts, newest first in list order, about ten hours apart.
    std::vector<int64_t> postIds;
    for (size_t k = 0; k < posts.size(); ++k) {
        const SeedPost &p = posts[k];
        // Post k is about k × 10 hours old, plus 2 hours and up to an hour of jitter: k = 2 gives
        // base − 22 h − 274 s.
        const int64_t at = base - int64_t(k) * 10 * hour - 2 * hour - int64_t(k * 137 % 3600);
        db.prep("INSERT INTO posts (user_id, caption, kind, embed, thumb, location, visibility, ai_made, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(id[p.owner], p.caption, p.kind, p.embed, p.thumb.empty() ? std::string() : mediaUrl(p.thumb), p.place,
                  p.visibility, p.aiMade, at)
            .run();
        const int64_t pid = db.lastId();
        postIds.push_back(pid);
        // A link post has no pictures, so the player address takes position 0 without clashing
        // with media rows.
        if (!p.link.empty())
            db.prep("INSERT INTO post_media (post_id, position, url) VALUES (?, 0, ?)").bind(pid, p.link).run();
        for (size_t j = 0; j < p.media.size(); ++j)
            db.prep("INSERT INTO post_media (post_id, position, url) VALUES (?, ?, ?)").bind(pid, int64_t(j), mediaUrl(p.media[j])).run();
        // splitTags turns the space-separated tags into separate rows; OR IGNORE drops duplicates.
        for (const auto &tag : splitTags(p.tags))
            db.prep("INSERT OR IGNORE INTO post_tags (post_id, tag) VALUES (?, ?)").bind(pid, tag).run();
        // Tagged people get a "tag" activity entry dated at the post's time.
        for (const auto &who : p.people) {
            db.prep("INSERT OR IGNORE INTO post_people (post_id, user_id) VALUES (?, ?)").bind(pid, id[who]).run();
            activity(who, p.owner, "tag", pid, "", "", at);
        }
        // Likes from a deterministic spread of members.
        for (size_t m = 0; m < kDemoMembers.size(); ++m) {
            const std::string liker = kDemoMembers[m].username;
            // The owner never likes their own post; otherwise member m likes when (k·7 + m·3) % 10
            // < 4 + k % 4. Example k = 0: members 0, 1 and 4 like (values 0, 3 and 2), members 2
            // and 3 do not (6 and 9).
            if (liker == p.owner || (k * 7 + m * 3) % 10 >= 4 + k % 4)
                continue;
            // Likes follow the post at ten-minute steps by member index.
            const int64_t likedAt = at + int64_t(m + 1) * 600;
            db.prep("INSERT OR IGNORE INTO likes (user_id, post_id, created_at) VALUES (?, ?, ?)").bind(id[liker], pid, likedAt).run();
            activity(p.owner, liker, "like", pid, "", "", likedAt);
        }
        // Comments on every third post.
        if (k % 3 == 0) {
            for (size_t c = 0; c < 1 + k % 3; ++c) {
                // The author is chosen by (k + c·4 + 1) over the member list; a post whose owner
                // would comment on it gets no comment.
                const std::string author = kDemoMembers[(k + c * 4 + 1) % kDemoMembers.size()].username;
                if (author == p.owner)
                    continue;
                const std::string text = kComments[(k + c) % kComments.size()];
                const int64_t commentedAt = at + int64_t(c + 1) * 1500;
                db.prep("INSERT INTO comments (post_id, user_id, text, created_at) VALUES (?, ?, ?, ?)")
                    .bind(pid, id[author], text, commentedAt)
                    .run();
                activity(p.owner, author, "comment", pid, text, "", commentedAt);
            }
        }
    }
    // A mention of the demo member in a recent comment.
    {
        // The second entry in list order, i.e. the second newest post.
        const int64_t pid = postIds[1], at = base - 5 * hour;
        const std::string text = "@demo you have to see this one!";
        db.prep("INSERT INTO comments (post_id, user_id, text, created_at) VALUES (?, ?, ?, ?)").bind(pid, id["zoya"], text, at).run();
        activity("demo", "zoya", "mention", pid, text, "comment", at);
    }

    // Saved posts and collections of the demo member.
    db.prep("INSERT INTO collections (user_id, name, created_at) VALUES (?, 'Trips to take', ?)").bind(id["demo"], base - 9 * day).run();
    // Kept so the saves below can file posts into this collection.
    const int64_t trips = db.lastId();
    db.prep("INSERT INTO collections (user_id, name, created_at) VALUES (?, 'Food', ?)").bind(id["demo"], base - 8 * day).run();
    const int64_t food = db.lastId();
    // Pairs of post index and collection; nullopt saves a post without a collection. Each save is
    // dated k hours before base.
    const std::vector<std::pair<size_t, std::optional<int64_t>>> saves = {
        {0, std::nullopt}, {5, trips}, {9, food}, {16, trips}, {21, trips}, {30, std::nullopt}};
    for (const auto &[k, coll] : saves)
        db.prep("INSERT OR IGNORE INTO saves (user_id, post_id, collection_id, created_at) VALUES (?, ?, ?, ?)")
            .bind(id["demo"], postIds[k % postIds.size()], coll, base - int64_t(k) * hour)
            .run();

    // Stories within the last day, one long expired; the demo member has seen ravi's.
    const std::vector<std::tuple<const char *, std::string, const char *, int64_t>> stories = {
        {"asha", mediaUrl("seed/stories/s0.jpg"), "image", 3 * hour},
        {"asha", mediaUrl("seed/reels/storm.mp4"), "video", 2 * hour},
        {"ravi", mediaUrl("seed/stories/s1.jpg"), "image", 6 * hour},
        {"meera", mediaUrl("seed/stories/s2.jpg"), "image", 9 * hour},
        {"meera", mediaUrl("seed/stories/s3.jpg"), "image", 8 * hour},
        {"zoya", mediaUrl("seed/stories/s4.jpg"), "image", 12 * hour},
        {"kabir", mediaUrl("seed/stories/s5.jpg"), "image", 20 * hour},
        {"kabir", mediaUrl("seed/reels/trail.mp4"), "video", 4 * hour},
        {"demo", mediaUrl("seed/stories/s6.jpg"), "image", 5 * hour},
        {"tara", mediaUrl("seed/stories/s7.jpg"), "image", 7 * hour},
        {"kabir", mediaUrl("seed/stories/s8.jpg"), "image", 30 * hour},
    };
    // Matched by position to the stories above, so both lists must keep the same length and order;
    // empty entries give a story no caption text.
    const std::vector<const char *> storyCaptions = {"Morning walk", "", "Backwaters at dawn", "Warm-up", "Tonight's concert hall",
                                                     "Jalebi run", "Base camp", "", "Coffee first", "Tide pools", "Old story"};
    // Story ids per owner, in the order inserted.
    std::map<std::string, std::vector<int64_t>> storyIds;
    for (size_t i = 0; i < stories.size(); ++i) {
        const auto &[owner, url, kind, ago] = stories[i];
        db.prep("INSERT INTO stories (user_id, url, kind, caption, created_at) VALUES (?, ?, ?, ?, ?)")
            .bind(id[owner], url, kind, storyCaptions[i], base - ago)
            .run();
        storyIds[owner].push_back(db.lastId());
    }
    // The demo member has viewed every story of this owner.
    for (int64_t s : storyIds["ravi"])
        db.prep("INSERT INTO story_views (story_id, user_id, created_at) VALUES (?, ?, ?)").bind(s, id["demo"], base - hour).run();
    // The demo member's only story, viewed by three members.
    for (const char *viewer : {"asha", "ravi", "neel"})
        db.prep("INSERT INTO story_views (story_id, user_id, created_at) VALUES (?, ?, ?)")
            .bind(storyIds["demo"][0], id[viewer], base - 2 * hour)
            .run();

    // Conversations: some read, some waiting for the demo member.
    struct Msg {
        const char *from;
        const char *text;
        int64_t ago;
    };
    // The pair is stored with the smaller id as user_a, so one conversation has one row whoever is
    // named first. readByDemo counts the leading messages the demo member has read; the other
    // member has read them all. Example: 4 of 5 leaves the last message unread, and 0 stores
    // last_read_id 0. One of the two names must be "demo".
    auto thread = [&](const char *a, const char *b, const std::vector<Msg> &msgs, size_t readByDemo) {
        const int64_t ua = std::min(id[a], id[b]), ub = std::max(id[a], id[b]);
        db.prep("INSERT INTO dm_threads (user_a, user_b, created_at) VALUES (?, ?, ?)").bind(ua, ub, base - 3 * day).run();
        const int64_t tid = db.lastId();
        int64_t lastRead = 0, last = 0;
        for (size_t i = 0; i < msgs.size(); ++i) {
            db.prep("INSERT INTO dm_messages (thread_id, sender_id, text, created_at) VALUES (?, ?, ?, ?)")
                .bind(tid, id[msgs[i].from], msgs[i].text, base - msgs[i].ago)
                .run();
            last = db.lastId();
            if (i < readByDemo)
                lastRead = last;
        }
        // Assumes that when a is not the demo member, b is.
        const std::string other = std::string(a) == "demo" ? b : a;
        db.prep("INSERT INTO dm_reads (thread_id, user_id, last_read_id) VALUES (?, ?, ?)").bind(tid, id["demo"], lastRead).run();
        db.prep("INSERT INTO dm_reads (thread_id, user_id, last_read_id) VALUES (?, ?, ?)").bind(tid, id[other], last).run();
    };
    thread("demo", "asha",
           {{"asha", "Hey! Are you coming to the photo walk on Sunday?", 26 * hour},
            {"demo", "Yes! Where do we meet?", 25 * hour},
            {"asha", "Cubbon Park gate, 6:30 am. Bring water.", 24 * hour},
            {"demo", "Perfect, see you there 📸", 23 * hour},
            {"asha", "Also, loved your sunset post!", 40 * 60}},
           4);
    thread("demo", "ravi",
           {{"ravi", "The boat leaves at 7 tomorrow.", 50 * hour},
            {"demo", "Noted, I'll be there by 6:45.", 49 * hour},
            {"ravi", "👍", 48 * hour}},
           3);
    thread("meera", "demo", {{"meera", "Concert passes for Saturday are yours if you want them!", 90 * 60}}, 0);

    // Reels, with two that live on outside sites.
    int64_t views = 1200;
    for (size_t i = 0; i < reels.size(); ++i) {
        const auto &c = reels[i];
        db.prep("INSERT INTO videos (user_id, title, type, url, thumb, views, created_at) VALUES (?, ?, 'file', ?, ?, ?, ?)")
            .bind(id[c.owner], c.title, mediaUrl("seed/reels/" + std::string(c.name) + ".mp4"),
                  mediaUrl("seed/stills/" + std::string(c.name) + ".jpg"), views, base - int64_t(i) * 7 * hour)
            .run();
        const int64_t vid = db.lastId();
        // 1200 becomes 1200 × 7 / 3 + 300 = 3100, then 7533; the modulo keeps counts below 50300.
        views = views * 7 / 3 % 50000 + 300;
        // Every (2 + i % 3)th member likes reel i: every second for i = 0, every third for i = 1,
        // every fourth for i = 2.
        for (size_t m = 0; m < kDemoMembers.size(); m += 2 + i % 3)
            db.prep("INSERT OR IGNORE INTO video_likes (user_id, video_id, created_at) VALUES (?, ?, ?)")
                .bind(id[kDemoMembers[m].username], vid, base - hour)
                .run();
    }
    // The two outside videos reuse reel stills as thumbnails, so those reels must stay in the list
    // above.
    db.prep("INSERT INTO videos (user_id, title, type, ext_id, embed_url, thumb, views, created_at) "
            "VALUES (?, 'Big Buck Bunny', 'youtube', 'aqz-KE-bpKQ', 'https://www.youtube.com/embed/aqz-KE-bpKQ', ?, 98000, ?)")
        .bind(id["arjun"], mediaUrl("seed/stills/sunset.jpg"), base - 50 * hour)
        .run();
    db.prep("INSERT INTO videos (user_id, title, type, ext_id, embed_url, thumb, views, created_at) "
            "VALUES (?, 'Big Buck Bunny on Vimeo', 'vimeo', '1084537', 'https://player.vimeo.com/video/1084537', ?, 15400, ?)")
        .bind(id["neel"], mediaUrl("seed/stills/storm.jpg"), base - 60 * hour)
        .run();
}

} // namespace lumbrel
