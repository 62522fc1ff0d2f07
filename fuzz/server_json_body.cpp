// JSON request bodies as the endpoints read them: the object itself, its
// text, number and id members, the texts made of them, and the reply that
// echoes them back.
#include "fuzz_check.h"
#include "social.h"

#include <string>

using namespace lumbrel;

namespace {

// Every text member some endpoint reads.
constexpr const char *kTextKeys[] = {"username", "password", "mfa_token", "code", "kind", "lang", "reason",
                                     "note", "owner", "src", "text", "name", "user", "app", "question",
                                     "contact", "message"};

void readText(const std::string &text)
{
    const std::string trimmed = trim(text);
    FUZZ_CHECK(trimmed.size() <= text.size());
    FUZZ_CHECK(textLength(text) <= text.size());
    for (const auto &name : mentions(text))
        FUZZ_CHECK(!name.empty() && text.size() > name.size());
    for (const auto &tag : splitTags(text))
        FUZZ_CHECK(!tag.empty());
    FUZZ_CHECK(escapeHtml(text).find('<') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json body;
    try {
        body = parseJsonObject(std::string(reinterpret_cast<const char *>(data), size));
    } catch (const HttpError &e) {
        FUZZ_CHECK(e.status == 400);
        return 0;
    }
    FUZZ_CHECK(body.is_object());
    Json echo = Json::object();
    for (const char *key : kTextKeys) {
        try {
            if (const auto text = optString(body, key)) {
                readText(*text);
                echo[key] = text->substr(0, 100);
            }
        } catch (const HttpError &e) {
            FUZZ_CHECK(e.status == 400 && body.contains(key) && !body[key].is_string());
        }
    }
    try {
        if (const auto target = optInteger(body, "target_id"))
            echo["target_id"] = *target;
    } catch (const HttpError &e) {
        FUZZ_CHECK(e.status == 400);
    }
    try {
        const auto it = body.find("collection_id");
        if (const auto id = parseCollectionId(it == body.end() ? Json(nullptr) : *it))
            echo["collection_id"] = *id;
    } catch (const HttpError &e) {
        FUZZ_CHECK(e.status == 400);
    }

    // A reply echoing what was sent, cut anywhere, is still JSON.
    httplib::Response res;
    sendJson(res, 200, echo);
    FUZZ_CHECK(!Json::parse(res.body, nullptr, false).is_discarded());
    return 0;
}
