// The parts of a multipart upload as the library hands them over: which file
// fields may come, how many files, of which types, how large all parts are
// together and each text field alone. Where a file's bytes go is the
// caller's, so these checks run without a disk.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace lumbrel {

struct UploadPart {
    std::string field;
    std::string ext;  // of the name the client gave, lower case
    std::string head; // the first bytes of a file, to check against its type
    bool isFile = false;
    std::string name; // on disk once whole
    std::string tmp;  // written here until whole
    int fd = -1;
};

class UploadParts {
public:
    struct Rules {
        std::set<std::string> fileFields;
        size_t maxFiles = 1;
        bool videos = false;
        uint64_t maxBytes = 0; // all parts together
    };
    // Makes a place for a new file part; false when it cannot be stored.
    using Open = std::function<bool(UploadPart &)>;
    // Stores bytes of the current file part; false when they cannot be stored.
    using Write = std::function<bool(UploadPart &, const char *, size_t)>;

    UploadParts(Rules rules, Open open, Write write);

    // The library's header and content callbacks; false stops the upload,
    // with `problem` saying why.
    bool begin(const httplib::MultipartFormData &header);
    bool append(const char *data, size_t len);

    std::vector<UploadPart> parts;
    std::map<std::string, std::string> fields;
    uint64_t total = 0;
    std::string problem;
    int problemStatus = 400;

private:
    Rules rules_;
    Open open_;
    Write write_;
};

std::string extensionOf(const std::string &name);
bool isVideoExtension(const std::string &ext);
// The first bytes must match the type the name claims.
bool contentMatches(const std::string &head, const std::string &ext);

} // namespace lumbrel
