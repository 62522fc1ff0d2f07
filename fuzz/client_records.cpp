// Server replies as the client reads them: the strict JSON reader, the value
// coercions and every record decoder.
#include "api/json.h"
#include "api/models.h"
#include "fuzz_check.h"

#include <QCborArray>
#include <cmath>

namespace {

template<typename... Records>
void decodeAll(const QCborMap& reply)
{
    (
        [&] {
            try {
                const Records record = Records::fromJson(reply);
                FUZZ_CHECK(record == Records::fromJson(reply));
            } catch (const RecordError&) {
                // A reply of the wrong shape; screens report it as a failure.
            }
        }(),
        ...);
}

// A value's text form reads back as the same value.
void checkCoercions(const QCborValue& v)
{
    if (v.isInteger()) {
        FUZZ_CHECK(json::i(v) == v.toInteger());
        FUZZ_CHECK(json::parse(json::s(v).toUtf8()) == v);
    } else if (v.isDouble() && std::isfinite(v.toDouble())) {
        const auto back = json::parse(json::s(v).toUtf8());
        FUZZ_CHECK(back && back->isDouble() && back->toDouble() == v.toDouble());
    }
    json::d(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto value = json::parse(QByteArrayView(data, qsizetype(size)));
    if (!value)
        return 0;
    checkCoercions(*value);
    if (value->isArray()) {
        for (const auto& item : value->toArray())
            checkCoercions(item);
        try {
            json::records<PostCard>(*value);
            json::texts(*value);
        } catch (const RecordError&) {
        }
    }
    if (!value->isMap())
        return 0;
    const QCborMap reply = value->toMap();
    for (auto it = reply.cbegin(); it != reply.cend(); ++it)
        checkCoercions(it.value());
    decodeAll<PostCard, PostPage, FeedPage, StoryRing, PostComment, PostDetail, Profile, StoryItem, StorySet,
              DmThread, DmMessage, ActivityItem, Reel, ReelPlay, Collection, SavedPage>(reply);
    return 0;
}
