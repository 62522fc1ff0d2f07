// Media files from the media folder, with byte ranges.
#include "social.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace lumbrel {

namespace fs = std::filesystem;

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

} // namespace

bool rangesFit(const httplib::Request &req, httplib::Response &res, uint64_t size)
{
    // The library does not check ranges against the length; a range that
    // starts past the end would otherwise answer 206 with a bogus length.
    for (const auto &[first, last] : req.ranges) {
        const bool suffix = first < 0;
        if ((suffix && last <= 0) || (!suffix && (uint64_t(first) >= size || (last >= 0 && last < first)))) {
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            res.status = 416; // no body: the library would cut it by the same range
            return false;
        }
    }
    return true;
}

void App::installMedia(httplib::Server &s)
{
    const std::string root = cfg_.mediaDir;
    s.Get("/media/(.+)", [root](const httplib::Request &req, httplib::Response &res) {
        const std::string rel = req.matches[1];
        struct stat sb {};
        const std::string path = (fs::path(root) / rel).string();
        int fd = safeRelative(rel) ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0 || ::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            sendError(res, 404, "Not found.", "not_found");
            return;
        }
        if (!rangesFit(req, res, uint64_t(sb.st_size))) {
            ::close(fd);
            return;
        }
        auto file = std::shared_ptr<int>(new int(fd), [](int *p) {
            ::close(*p);
            delete p;
        });
        res.set_header("Accept-Ranges", "bytes");
        res.set_header("Cache-Control", "public, max-age=86400");
        // A provider with a known length lets the library answer Range requests
        // with 206 and Content-Range, so players learn the length and can seek.
        res.set_content_provider(
            size_t(sb.st_size), mimeFor(rel),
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
