// Media files from the media folder, with byte ranges.
#include "social.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace lumbrel {

namespace {

std::string mimeFor(const std::string &path)
{
    static const std::map<std::string, std::string> types = {
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"},   {"webp", "image/webp"},
        {"gif", "image/gif"},  {"mp4", "video/mp4"},   {"m4v", "video/mp4"},   {"mov", "video/quicktime"},
        {"webm", "video/webm"},
    };
    auto dot = path.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = path.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (auto it = types.find(ext); it != types.end())
            return it->second;
    }
    return "application/octet-stream";
}

// Only plain names below the media folder: no "..", no hidden files, no empty segments.
bool safeRelative(const std::string &rel)
{
    if (rel.empty() || rel.size() > 512 || rel.front() == '/')
        return false;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos)
            end = rel.size();
        const std::string seg = rel.substr(start, end - start);
        if (seg.empty() || seg[0] == '.')
            return false;
        for (unsigned char ch : seg)
            if (ch < 0x20 || ch == '\\')
                return false;
        start = end + 1;
    }
    return true;
}

// Opens a file below `root` one name at a time, following no link on the
// way, so a link placed in the media folder cannot lead out of it.
int openBelow(const std::string &root, const std::string &rel)
{
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t start = 0;
    while (dir >= 0) {
        const size_t slash = rel.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string name = rel.substr(start, last ? std::string::npos : slash - start);
        const int next = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY));
        ::close(dir);
        if (last)
            return next;
        dir = next;
        start = slash + 1;
    }
    return -1;
}

// Media of public posts, and pictures of members, which anybody may see.
bool publicMedia(Db &db, const std::string &url)
{
    auto st = db.prep("SELECT EXISTS (SELECT 1 FROM post_media m JOIN posts p ON p.id = m.post_id "
                      "WHERE m.url = ?1 AND p.visibility = 'public') "
                      "OR EXISTS (SELECT 1 FROM posts WHERE thumb = ?1 AND visibility = 'public') "
                      "OR EXISTS (SELECT 1 FROM users WHERE avatar = ?1)");
    st.bind(url);
    return st.step() && st.i64(0) != 0;
}

} // namespace

bool fitRanges(const httplib::Request &req, httplib::Response &res, uint64_t size)
{
    if (req.ranges.empty())
        return true;
    // The library takes ranges as they come: an end past the file would be
    // announced as sent, and each of many ranges would be sent in full. So the
    // ranges that touch the file merge into one, cut at its last byte.
    uint64_t first = UINT64_MAX, last = 0;
    for (const auto &[from, to] : req.ranges) {
        if (size == 0 || (from < 0 && to <= 0) || (from >= 0 && uint64_t(from) >= size))
            continue;
        const uint64_t a = from < 0 ? size - std::min<uint64_t>(uint64_t(to), size) : uint64_t(from);
        const uint64_t b = from < 0 || to < 0 ? size - 1 : std::min<uint64_t>(uint64_t(to), size - 1);
        first = std::min(first, a);
        last = std::max(last, b);
    }
    if (first == UINT64_MAX) {
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        res.status = 416; // no body: the library would cut it by the same range
        return false;
    }
    // See ignoreRanges() for why the request may be changed here.
    const_cast<httplib::Request &>(req).ranges = {{ssize_t(first), ssize_t(last)}};
    return true;
}

void sendRangedContent(httplib::Response &res, uint64_t size, const std::string &type,
                       httplib::ContentProvider provider)
{
    // The library takes a provider of length 0 for one of unknown length and
    // calls it until it says it is done: an empty file would spin a worker
    // forever.
    if (size == 0) {
        res.set_content(std::string(), type);
        return;
    }
    res.set_content_provider(size_t(size), type, std::move(provider));
}

void App::installMedia(httplib::Server &s)
{
    file(s, "/media/(.+)", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string rel = req.matches[1];
        struct stat sb {};
        int fd = safeRelative(rel) ? openBelow(cfg_.mediaDir, rel) : -1;
        if (fd < 0 || ::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            sendError(res, 404, "Not found.", "not_found");
            return;
        }
        if (!fitRanges(req, res, uint64_t(sb.st_size))) {
            ::close(fd);
            return;
        }
        auto file = std::shared_ptr<int>(new int(fd), [](int *p) {
            ::close(*p);
            delete p;
        });
        res.set_header("Accept-Ranges", "bytes");
        res.set_header("X-Content-Type-Options", "nosniff");
        // Shared caches may keep only what anybody may see.
        res.set_header("Cache-Control", publicMedia(*pool_.get(), mediaUrl(rel)) ? "public, max-age=86400"
                                                                                 : "private, max-age=86400");
        // A provider with a known length lets the library answer Range requests
        // with 206 and Content-Range, so players learn the length and can seek.
        sendRangedContent(
            res, uint64_t(sb.st_size), mimeFor(rel),
            [file](size_t offset, size_t length, httplib::DataSink &sink) {
                char buf[64 * 1024];
                while (length > 0) {
                    ssize_t n = ::pread(*file, buf, std::min(length, sizeof buf), off_t(offset));
                    if (n <= 0)
                        return false;
                    if (!sink.write(buf, size_t(n)))
                        return false;
                    offset += size_t(n);
                    length -= size_t(n);
                }
                return true;
            });
    });
}

} // namespace lumbrel
