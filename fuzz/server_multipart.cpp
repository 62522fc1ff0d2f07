// Upload bodies through the library's multipart reader into the checks every
// upload endpoint runs (UploadParts).
#include "fuzz_check.h"
#include "request_runner.h"
#include "upload_parts.h"

#include <string>

using lumbrel::UploadPart;
using lumbrel::UploadParts;

namespace {

// The checks below hold the parts to these same rules through fileFields, maxFiles and maxBytes,
// so a change here changes what they expect.
const UploadParts::Rules kRules{{"media_files"}, 3, true, 2048};

void handle(const httplib::Request &, httplib::Response &res, const httplib::ContentReader &reader)
{
    uint64_t written = 0;
    // The first callback accepts every part; the second sees each chunk stored for a file part,
    // and counts its bytes in written so their sum with the field texts can be checked against
    // up.total.
    UploadParts up(
        kRules, [](UploadPart &) { return true; },
        [&](UploadPart &p, const char *, size_t len) {
            FUZZ_CHECK(p.isFile);
            written += len;
            return true;
        });
    // The library's reader calls begin with each part's header and append with each chunk of its
    // data; ok feeds the reply text at the end.
    const bool ok = reader([&](const httplib::MultipartFormData &h) { return up.begin(h); },
                           [&](const char *data, size_t len) { return up.append(data, len); });

    size_t files = 0;
    uint64_t fieldBytes = 0;
    for (const auto &p : up.parts) {
        if (!p.isFile) {
            FUZZ_CHECK(p.head.empty());
            continue;
        }
        ++files;
        FUZZ_CHECK(kRules.fileFields.count(p.field) == 1);
        // head holds at most 16 leading bytes of the file; contentMatches is run on it only to
        // exercise it, its result is not checked.
        FUZZ_CHECK(p.head.size() <= 16);
        lumbrel::contentMatches(p.head, p.ext);
    }
    for (const auto &[name, value] : up.fields)
        fieldBytes += value.size();
    FUZZ_CHECK(files <= kRules.maxFiles);
    FUZZ_CHECK(written + fieldBytes <= up.total);
    // With no problem recorded the total stays within the byte limit; with one, the status must be
    // 400, 413 or 500.
    if (up.problem.empty())
        FUZZ_CHECK(up.total <= kRules.maxBytes);
    else
        FUZZ_CHECK(up.problemStatus == 400 || up.problemStatus == 413 || up.problemStatus == 500);
    res.set_content(ok && up.problem.empty() ? "stored" : "refused", "text/plain");
}

// Built once on first use and never freed, so every input goes to the same server with the same
// route.
RequestRunner &runner()
{
    static RequestRunner *r = [] {
        auto *s = new RequestRunner;
        s->Post("/upload", handle);
        return s;
    }();
    return *r;
}

} // namespace

// The first line is the boundary, the rest the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t eol = input.find('\n');
    // Skips inputs with no newline, a boundary over 70 bytes, or a CR or quote in it, since the
    // boundary goes unquoted into the header. For "xyz\nBODY" the boundary is "xyz", the body
    // "BODY" and Content-Length 4.
    if (eol == std::string::npos || eol > 70 || input.find_first_of("\r\"", 0) < eol)
        return 0;
    const std::string boundary = input.substr(0, eol);
    const std::string body = input.substr(eol + 1);
    const std::string request = "POST /upload HTTP/1.1\r\nHost: x\r\n"
                                "Content-Type: multipart/form-data; boundary=" +
                                boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const RawReply reply = splitReply(runner().answer(request));
    // Status 0 means splitReply found no status line, so any input must still get a real reply.
    FUZZ_CHECK(reply.status != 0);
    return 0;
}
