/*
 * Splits a streamed multipart form into its parts. begin runs at each part header and append with
 * each chunk of that part's body, and both share the parts list, the running total and the problem
 * text. Plain fields collect into fields. File parts are checked against the rules, then opened
 * and written through the caller's callbacks. Each file keeps its first bytes in head so
 * contentMatches can compare them with the extension.
 */
#include "upload_parts.h"

#include <algorithm>
#include <string_view>

namespace lumbrel {

namespace {

const std::set<std::string> kImageExt = {"jpg", "jpeg", "png", "webp", "gif"};
const std::set<std::string> kVideoExt = {"mp4", "webm", "mov", "m4v"};
constexpr size_t kMaxField = 64 * 1024;
// Only the first 16 bytes of each file are kept, enough for the signature checks in
// contentMatches.
constexpr size_t kHeadBytes = 16;

} // namespace

UploadParts::UploadParts(Rules rules, Open open, Write write)
    : rules_(std::move(rules)), open_(std::move(open)), write_(std::move(write))
{
}

bool UploadParts::begin(const httplib::MultipartFormData &h)
{
    UploadPart p;
    p.field = h.name;
    if (!h.filename.empty()) {
        p.isFile = true;
        p.ext = extensionOf(h.filename);
        // Counts only the files already accepted, so with maxFiles 2 the third file is refused.
        const size_t count = size_t(std::count_if(parts.begin(), parts.end(), [](const UploadPart &q) { return q.isFile; }));
        if (!rules_.fileFields.count(h.name)) {
            problem = "Unexpected file field \"" + h.name + "\".";
            return false;
        }
        if (count >= rules_.maxFiles) {
            problem = "Too many files: at most " + std::to_string(rules_.maxFiles) + ".";
            return false;
        }
        if (!kImageExt.count(p.ext) && !(rules_.videos && kVideoExt.count(p.ext))) {
            problem = rules_.videos ? "Only photos (jpg, png, webp, gif) and videos (mp4, webm, mov, m4v) can be shared."
                                    : "Only photos (jpg, png, webp, gif) can be used here.";
            return false;
        }
        if (!open_(p)) {
            problem = "The server could not store the file.";
            problemStatus = 500;
            return false;
        }
    }
    parts.push_back(std::move(p));
    return true;
}

bool UploadParts::append(const char *data, size_t len)
{
    if (parts.empty())
        return true;
    UploadPart &p = parts.back();
    // The total covers field text as well as file bytes.
    total += len;
    if (total > rules_.maxBytes) {
        problem = "That file is too large.";
        problemStatus = 413;
        return false;
    }
    if (!p.isFile) {
        // Each field is capped at 64 KiB, summed over all chunks and repeated parts with the same
        // name.
        if (fields[p.field].size() + len > kMaxField) {
            problem = "The field \"" + p.field + "\" is too long.";
            return false;
        }
        fields[p.field].append(data, len);
        return true;
    }
    if (p.head.size() < kHeadBytes)
        p.head.append(data, std::min(len, kHeadBytes - p.head.size()));
    if (!write_(p, data, len)) {
        problem = "The server could not store the file.";
        problemStatus = 500;
        return false;
    }
    return true;
}

// For "photo.JPG" this gives "jpg". A name with no dot gives an empty string.
std::string extensionOf(const std::string &name)
{
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext;
}

bool isVideoExtension(const std::string &ext) { return kVideoExt.count(ext) > 0; }

bool contentMatches(const std::string &head, const std::string &ext)
{
    auto at = [&](size_t off, std::string_view magic) {
        return head.size() >= off + magic.size() && head.compare(off, magic.size(), magic) == 0;
    };
    if (ext == "jpg" || ext == "jpeg")
        return at(0, "\xFF\xD8\xFF");
    if (ext == "png")
        return at(0, "\x89PNG");
    if (ext == "gif")
        return at(0, "GIF8");
    if (ext == "webp")
        return at(0, "RIFF") && at(8, "WEBP");
    if (ext == "webm")
        return at(0, "\x1A\x45\xDF\xA3");
    // Any extension not named above falls through to this check for "ftyp" at offset 4.
    return at(4, "ftyp"); // mp4, mov, m4v
}

} // namespace lumbrel
