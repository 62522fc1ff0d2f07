// The server killed in the middle of concurrent writes and started again: the
// database is whole, every answered write is there, and no file is left over.
#include "server_harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using namespace lumbrel::test;
namespace fs = std::filesystem;

namespace {

// Path prefix shared by every write and upload in this test.
const std::string kApi = "/api/v1/lumbrel";
// Only these folders are scanned for leftovers and checked against database rows at the end. The
// hard-linked "seed" folder is not among them, so the demo pictures never count as left behind.
const std::vector<std::string> kUploadFolders = {"posts", "stories", "avatars"};

// Returns exactly `size` bytes: a fixed four-byte prefix, then 'x' up to `size`. For example,
// jpeg(200 * 1024) is 204800 bytes. A size under 4 cuts the prefix itself short.
std::string jpeg(size_t size)
{
    std::string s = "\xFF\xD8\xFF\xE0";
    s.resize(size, 'x');
    return s;
}

// Writes the server acknowledged with a 2xx, to look for after the restart.
struct Acked {
    // Guards the four vectors, since all four writer threads append to them at once.
    std::mutex mu;
    std::vector<std::pair<int64_t, std::string>> comments; // id, text
    std::vector<std::pair<int64_t, std::string>> messages; // id, text
    // Each post appears at most once across all rounds (see the post numbering in writer 2), so
    // the single recorded answer is what the database must hold.
    std::vector<std::pair<int64_t, bool>> likes;           // post, liked
    std::vector<int64_t> posts;
    std::atomic<int> count{0};
};

// An upload that stops half-way and stays open, so the server is writing a
// file when it is killed.
int startHeldUpload(int port, const std::string &token)
{
    // Sends the headers and a 64 KiB file part but declares Content-Length 1000000 and never sends
    // the closing boundary. The server therefore keeps receiving into a file that is still open.
    // The caller owns the returned descriptor.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        return -1;
    const std::string req = "POST " + kApi + "/new HTTP/1.1\r\nHost: x\r\nCookie: vonu_session=" + token +
                            "\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: 1000000\r\n\r\n"
                            "--XyZ\r\nContent-Disposition: form-data; name=\"media_files\"; filename=\"held.jpg\"\r\n\r\n" +
                            jpeg(64 * 1024);
    (void)send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    return fd;
}

// True when any name in the upload folders contains ".part". A folder that is missing sets `ec`
// and is skipped rather than throwing.
bool anyPartFile(const fs::path &media)
{
    std::error_code ec;
    for (const auto &folder : kUploadFolders)
        for (fs::directory_iterator it(media / folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().find(".part") != std::string::npos)
                return true;
    return false;
}

// First column of the first row. `at` throws if the query returns no row.
std::string one(const fs::path &db, const std::string &sql) { return sqlRows(db, sql).at(0).at(0); }

} // namespace

TEST(Faults, AKilledServerKeepsEveryAnsweredWriteAndLeavesNoFileBehind)
{
    // A media folder of its own, with the demo pictures linked in, so every
    // file in it is this server's to account for.
    { ServerProcess warm; } // makes the shared demo media when they are missing
    // Naming the directory after the process id keeps concurrent test processes from sharing a
    // database or media folder.
    const fs::path dir = fs::temp_directory_path() / ("lumbrel-fault-" + std::to_string(getpid()));
    const fs::path media = dir / "media";
    fs::remove_all(dir);
    fs::create_directories(media);
    // Hard links let the copied demo pictures share the shared media files' storage instead of
    // duplicating their bytes.
    fs::copy(ServerProcess::mediaDir() / "seed", media / "seed",
             fs::copy_options::recursive | fs::copy_options::create_hard_links);
    // The same arguments and `dir` are used for every round and for the final start, so each
    // restart reopens the same database and media folder that the killed server left.
    const std::vector<std::string> args = {"--seed", "demo", "--media", media.string()};

    Acked acked;
    // The database carries across all three kill-and-restart cycles, so acknowledged writes from
    // earlier rounds must survive later kills as well.
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto server = std::make_unique<ServerProcess>(args, dir);
        const std::string demo = server->signIn("demo"), ravi = server->signIn("ravi");
        const int64_t thread = server->postJson(kApi + "/dm/open", Json{{"user", "ravi"}}, demo).json["thread_id"];

        std::atomic<bool> stop{false};
        std::atomic<int> perWriter[4] = {};
        // Returns a thread that calls write(0), write(1), … until `stop` is set, `write` returns
        // false, or a request throws. `write` is captured by copy because the std::function
        // argument is a temporary that is gone once writer returns.
        auto writer = [&](int index, const std::function<bool(int)> &write) {
            return std::thread([&, index, write] {
                for (int n = 0; !stop; ++n) {
                    try {
                        if (!write(n))
                            return;
                    } catch (const std::exception &) {
                        return; // the server is gone
                    }
                    // Counted only after `write` returned true, so `perWriter` holds acknowledged
                    // writes only.
                    ++perWriter[index];
                }
            });
        };
        std::vector<std::thread> writers;
        writers.push_back(writer(0, [&](int n) {
            const std::string text = "fault " + std::to_string(round) + " comment " + std::to_string(n);
            auto r = server->postJson(kApi + "/p/1/comment", Json{{"text", text}}, ravi);
            // Only 2xx replies are recorded, and each recorded id must be found after the restart.
            // The first failure ends this writer.
            if (r.status / 100 != 2)
                return false;
            std::lock_guard lk(acked.mu);
            acked.comments.emplace_back(r.json["comment"]["id"].get<int64_t>(), text);
            return true;
        }));
        writers.push_back(writer(1, [&](int n) {
            const std::string text = "fault " + std::to_string(round) + " message " + std::to_string(n);
            auto r = server->postJson(kApi + "/dm/" + std::to_string(thread) + "/send", Json{{"text", text}}, demo);
            if (r.status / 100 != 2)
                return false;
            std::lock_guard lk(acked.mu);
            acked.messages.emplace_back(r.json["message"]["id"].get<int64_t>(), text);
            return true;
        }));
        writers.push_back(writer(2, [&](int n) {
            // Each post once per round, so its state after the restart is the last answer.
            const int64_t post = 1 + round * 20 + n;
            if (n >= 20)
                return false;
            auto r = server->postForm(kApi + "/p/" + std::to_string(post) + "/like", demo);
            if (r.status / 100 != 2)
                return false;
            std::lock_guard lk(acked.mu);
            // Stores the liked state the server answered rather than assuming one, since that
            // answer is what must persist.
            acked.likes.emplace_back(post, r.json["liked"].get<bool>());
            return true;
        }));
        writers.push_back(writer(3, [&](int) {
            auto r = server->upload(kApi + "/new", {{"media_files", jpeg(200 * 1024), "p.jpg", ""}}, demo);
            if (r.status / 100 != 2)
                return false;
            std::lock_guard lk(acked.mu);
            acked.posts.push_back(r.json["post"]["id"].get<int64_t>());
            return true;
        }));
        // Started after the writers so that a ".part" file exists on disk when the server is
        // killed.
        const int held = startHeldUpload(server->port(), demo);
        ASSERT_GE(held, 0);

        // Killed once every writer has been answered a few times and the held
        // upload is on disk, while all of them are still writing.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Ready once each writer has at least three acknowledged writes and a ".part" file is
        // present.
        auto ready = [&] {
            for (auto &w : perWriter)
                if (w < 3)
                    return false;
            return anyPartFile(media);
        };
        while (!ready() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE(ready()) << "writers did not get going";
        // The kill comes before `stop` is set, so writers are mid-request when the server dies.
        // Their failing requests end them, and `stop` ends any still looping.
        server->crash();
        stop = true;
        for (auto &t : writers)
            t.join();
        close(held);
        // The half-written file must still be on disk after the kill; the final restart is what
        // has to remove it.
        EXPECT_TRUE(anyPartFile(media)) << "the kill should leave a file half-written";
    }

    // A clean start on the same database and media folder. The checks below read the database file
    // directly.
    ServerProcess server(args, dir);
    const fs::path db = server.dbPath();
    // SQLite's integrity_check returns a single row "ok" when the file is intact.
    EXPECT_EQ(one(db, "PRAGMA integrity_check"), "ok");
    for (const auto &[id, text] : acked.comments)
        EXPECT_EQ(sqlRows(db, "SELECT text FROM comments WHERE id = " + std::to_string(id)),
                  (std::vector<std::vector<std::string>>{{text}}));
    for (const auto &[id, text] : acked.messages)
        EXPECT_EQ(sqlRows(db, "SELECT text FROM dm_messages WHERE id = " + std::to_string(id)),
                  (std::vector<std::vector<std::string>>{{text}}));
    // Each acknowledged like shows up as one row when liked was answered true, and none when
    // false.
    for (const auto &[post, liked] : acked.likes)
        EXPECT_EQ(one(db, "SELECT COUNT(*) FROM likes l JOIN users u ON u.id = l.user_id "
                          "WHERE u.username = 'demo' AND l.post_id = " + std::to_string(post)),
                  liked ? "1" : "0")
            << "post " << post;
    for (auto id : acked.posts) {
        const auto files = sqlRows(db, "SELECT url FROM post_media WHERE post_id = " + std::to_string(id));
        ASSERT_EQ(files.size(), 1u) << "post " << id;
        // Stripping the leading "/media/" turns the stored url into a path relative to the media
        // folder.
        EXPECT_TRUE(fs::exists(media / files[0][0].substr(std::string("/media/").size()))) << files[0][0];
    }
    // Each round waits for writer 3 to be acknowledged at least three times, so three rounds give
    // at least nine posts.
    EXPECT_GE(acked.posts.size(), size_t(kRounds * 3));

    // Every file in the upload folders is named by a row; nothing half-written stays.
    std::set<std::string> named;
    // Every column that can name an uploaded file. A file in the upload folders named by none of
    // them counts as left behind.
    for (const auto &row : sqlRows(db, "SELECT url FROM post_media UNION SELECT thumb FROM posts "
                                       "UNION SELECT url FROM stories UNION SELECT thumb FROM stories UNION SELECT avatar FROM users"))
        named.insert(row[0]);
    int files = 0;
    for (const auto &folder : kUploadFolders) {
        std::error_code ec;
        for (fs::directory_iterator it(media / folder, ec), end; !ec && it != end; it.increment(ec)) {
            ++files;
            const std::string url = "/media/" + folder + "/" + it->path().filename().string();
            EXPECT_TRUE(named.count(url)) << "left behind: " << url;
        }
    }
    // Each acknowledged post has exactly one media file (checked above), so the folders hold at
    // least that many.
    EXPECT_GE(files, int(acked.posts.size()));
    // After the restart no row may remain in media_pending.
    EXPECT_EQ(one(db, "SELECT COUNT(*) FROM media_pending"), "0");
    fs::remove_all(dir);
}
