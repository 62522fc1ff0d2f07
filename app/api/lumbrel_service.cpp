/*
 * Maps each social and video operation to one server request and reads its reply into a record.
 * Every operation builds its path and parameters in a plain function, passes the Api task to
 * readReply, and gives it a reader that turns the reply map into the result; operations with no
 * record to build use asIs. ApiException and TransportError from Api pass through unchanged, and
 * the readers add RecordError when a required member has the wrong shape. Counts are read through
 * count and flags through isTrue, so a missing flag reads as false.
 */
#include "lumbrel_service.h"

#include <QUrl>
#include <cmath>
#include <limits>

namespace {

const QString social = QStringLiteral("/api/v1/lumbrel");
const QString videos = QStringLiteral("/api/v1/videos");

// A user name as exactly one path segment: everything outside the unreserved
// set is percent-encoded, so "/" or "?" in a name cannot reshape the path.
QString segment(const QString& username)
{
    // For example "a/b?c" becomes "a%2Fb%3Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(username));
}

QString number(qint64 n)
{
    return QString::number(n);
}

QCborValue at(const QCborMap& reply, const char* key)
{
    return reply.value(QLatin1String(key));
}

// Throws when the key is absent, null or any non-object, naming the key; an empty object passes.
QCborMap requiredObject(const QCborMap& reply, const char* key)
{
    const QCborValue v = at(reply, key);
    if (!v.isMap())
        throw RecordError(std::string("the reply has no \"") + key + "\" object");
    return v.toMap();
}

// A missing, null or non-boolean member reads as false.
bool isTrue(const QCborMap& reply, const char* key)
{
    return json::isTrue(at(reply, key));
}

// Awaits a request and reads its reply. Operations build their requests in
// plain functions and hand them here, so no braced initialiser ever sits in a
// coroutine frame (g++ 12 rejects string literals there).
template<typename Read>
auto readReply(QCoro::Task<QCborMap> request, Read read) -> QCoro::Task<decltype(read(QCborMap()))>
{
    // Awaiting the moved task rethrows any ApiException or TransportError from the request before
    // read runs, so readers see only successful replies.
    const QCborMap reply = co_await std::move(request);
    co_return read(reply);
}

// Hands the reply map back unchanged for operations whose callers read it themselves.
QCborMap asIs(const QCborMap& reply)
{
    return reply;
}

} // namespace

// m_api starts every request; the Api must outlive the tasks returned, since each ends in an Api
// member coroutine.
LumbrelService::LumbrelService(Api* api, QObject* parent) : QObject(parent), m_api(api) {}

Query LumbrelService::src(const QString& tag)
{
    // An empty tag yields a src pair with an empty value, which uri drops, so such requests go
    // without src.
    return {{QStringLiteral("src"), tag}};
}

qint64 LumbrelService::count(const QCborValue& value)
{
    // Absent or null is 0, an Integer passes as it is, and a Double is truncated toward zero: 12.9
    // gives 12 and -3.7 gives -3. Text or any other kind throws RecordError.
    if (value.isUndefined() || value.isNull())
        return 0;
    if (value.isInteger())
        return value.toInteger();
    if (!value.isDouble())
        throw RecordError("a count is not a number");
    const double cut = std::trunc(value.toDouble());
    // Out-of-range doubles have no qint64 value; hold them at the ends.
    constexpr double limit = 9223372036854775808.0; // 2^63
    // NaN gives 0 and infinities land on the qint64 ends; 1e19 is clamped to the maximum.
    if (std::isnan(cut))
        return 0;
    if (cut >= limit)
        return std::numeric_limits<qint64>::max();
    // -2^63 itself is not below the limit, so it converts exactly to the qint64 minimum.
    if (cut < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(cut);
}

QCoro::Task<FeedPage> LumbrelService::feed(int page)
{
    // The page number always travels as text, so even page 0 is sent; only empty values are
    // dropped.
    return readReply(m_api->get(social + QLatin1String("/feed"), {{"page", number(page)}}),
                     [](const QCborMap& reply) { return FeedPage::fromJson(reply); });
}

QCoro::Task<StorySet> LumbrelService::stories(QString username)
{
    return readReply(m_api->get(social + QLatin1String("/stories/") + segment(username)),
                     [](const QCborMap& reply) { return StorySet::fromJson(reply); });
}

QCoro::Task<QCborMap> LumbrelService::storySeen(qint64 storyId, QString srcTag)
{
    // The story id is in the path; the source tag is the only query value and is dropped when
    // empty.
    return readReply(
        m_api->postForm(social + QLatin1String("/story/") + number(storyId) + QLatin1String("/seen"), src(srcTag)),
        asIs);
}

QCoro::Task<QCborMap> LumbrelService::newStory(bool aiMade, QString caption, UploadFile file, UploadProgress progress)
{
    // The caption is a multipart field, so an empty caption is still sent; ai_made appears only
    // when set, with value "1".
    Query fields{{"caption", caption}};
    if (aiMade)
        fields.append(qMakePair(QStringLiteral("ai_made"), QStringLiteral("1")));
    // The story file always goes under media_file, and progress is passed on to the upload.
    return readReply(m_api->upload(social + QLatin1String("/story/new"), fields, {{"media_file", file}}, std::move(progress)),
                     asIs);
}

QCoro::Task<ProfileResult> LumbrelService::profile(QString username, int page)
{
    return readReply(m_api->get(social + QLatin1String("/u/") + segment(username), {{"page", number(page)}}),
                     [](const QCborMap& reply) {
                         ProfileResult result;
                         // A reply without a "profile" object fails the whole call with
                         // RecordError; the post page is read from the same top-level reply.
                         result.profile = Profile::fromJson(requiredObject(reply, "profile"));
                         result.page = PostPage::fromJson(reply);
                         return result;
                     });
}

QCoro::Task<FollowResult> LumbrelService::follow(QString username)
{
    return readReply(
        m_api->postForm(social + QLatin1String("/u/") + segment(username) + QLatin1String("/follow")),
        [](const QCborMap& reply) {
            // An absent followers member reads as 0.
            return FollowResult{isTrue(reply, "following"), count(at(reply, "followers"))};
        });
}

QCoro::Task<bool> LumbrelService::block(QString username)
{
    return readReply(m_api->postForm(social + QLatin1String("/u/") + segment(username) + QLatin1String("/block")),
                     [](const QCborMap& reply) { return isTrue(reply, "blocked"); });
}

QCoro::Task<QCborMap> LumbrelService::editProfile(std::optional<UploadFile> picture, QString bio, QString display)
{
    UploadFiles files;
    // Without a picture the upload carries only the text fields; display and bio are always sent,
    // even empty.
    if (picture)
        files.append({"avatar_file", *picture});
    return readReply(m_api->upload(social + QLatin1String("/profile"), {{"display", display}, {"bio", bio}}, files),
                     asIs);
}

QCoro::Task<PostDetail> LumbrelService::post(qint64 postId, QString srcTag)
{
    return readReply(m_api->get(social + QLatin1String("/p/") + number(postId), src(srcTag)),
                     [](const QCborMap& reply) { return PostDetail::fromJson(reply); });
}

QCoro::Task<PostComment> LumbrelService::comment(PostCard post, QString text)
{
    // The comment text goes in the JSON body and the post's source tag in the query; the result is
    // read from the reply's "comment" object.
    return readReply(m_api->postJson(social + QLatin1String("/p/") + number(post.id) + QLatin1String("/comment"),
                                     {{"text", text}}, src(post.src)),
                     [](const QCborMap& reply) { return PostComment::fromJson(requiredObject(reply, "comment")); });
}

QCoro::Task<LikeResult> LumbrelService::like(PostCard post)
{
    return readReply(
        m_api->postForm(social + QLatin1String("/p/") + number(post.id) + QLatin1String("/like"), src(post.src)),
        [](const QCborMap& reply) {
            // The new liked state and the server's count, read the same way as in likeReel.
            return LikeResult{isTrue(reply, "liked"), count(at(reply, "likes"))};
        });
}

QCoro::Task<bool> LumbrelService::save(PostCard post)
{
    return readReply(
        m_api->postForm(social + QLatin1String("/p/") + number(post.id) + QLatin1String("/save"), src(post.src)),
        [](const QCborMap& reply) { return isTrue(reply, "saved"); });
}

QCoro::Task<QCborMap> LumbrelService::deletePost(qint64 postId)
{
    return readReply(m_api->postForm(social + QLatin1String("/p/") + number(postId) + QLatin1String("/delete")),
                     asIs);
}

QCoro::Task<PostCard> LumbrelService::newPost(bool aiMade, QString caption, QList<UploadFile> files, QString link,
                                              QString location, QString people, QString tags, QString visibility, UploadProgress progress)
{
    // Every field is sent, empty or not, because upload does not filter fields.
    Query fields{{"caption", caption}, {"location", location}, {"tags", tags},
                 {"visibility", visibility}, {"people", people}, {"link", link}};
    if (aiMade)
        fields.append(qMakePair(QStringLiteral("ai_made"), QStringLiteral("1")));
    UploadFiles parts;
    // Each file is its own part under the repeated name media_files, in the given order.
    for (const auto& file : files)
        parts.append({"media_files", file});
    return readReply(m_api->upload(social + QLatin1String("/new"), fields, parts, std::move(progress)),
                     [](const QCborMap& reply) { return PostCard::fromJson(requiredObject(reply, "post")); });
}

QCoro::Task<SavedPage> LumbrelService::saved(QString collectionFilter)
{
    // An empty filter drops the collection parameter altogether.
    return readReply(m_api->get(social + QLatin1String("/saved"), {{"collection", collectionFilter}}),
                     [](const QCborMap& reply) { return SavedPage::fromJson(reply); });
}

QCoro::Task<QCborMap> LumbrelService::setCollection(PostCard post, std::optional<qint64> collectionId)
{
    // No collection travels as the empty text: only queries drop empty values.
    QJsonObject body;
    // The body becomes {"collection_id": 5} with an id and {"collection_id": ""} without one.
    if (collectionId)
        body.insert(QStringLiteral("collection_id"), *collectionId);
    else
        body.insert(QStringLiteral("collection_id"), QString());
    return readReply(m_api->postJson(social + QLatin1String("/p/") + number(post.id) + QLatin1String("/collection"),
                                     body, src(post.src)),
                     asIs);
}

QCoro::Task<Collection> LumbrelService::createCollection(QString name)
{
    return readReply(m_api->postJson(social + QLatin1String("/collections"), {{"name", name}}),
                     [](const QCborMap& reply) { return Collection::fromJson(requiredObject(reply, "collection")); });
}

QCoro::Task<QCborMap> LumbrelService::deleteCollection(qint64 collectionId)
{
    // The body is an empty JSON object; the id travels only in the path.
    return readReply(m_api->postJson(social + QLatin1String("/collections/") + number(collectionId)
                                         + QLatin1String("/delete"),
                                     QJsonObject()),
                     asIs);
}

QCoro::Task<Badges> LumbrelService::badges()
{
    return readReply(m_api->get(social + QLatin1String("/badges")), [](const QCborMap& reply) {
        // Missing badge counts read as 0.
        return Badges{count(at(reply, "activity")), count(at(reply, "messages"))};
    });
}

QCoro::Task<QList<ActivityItem>> LumbrelService::activity()
{
    return readReply(m_api->get(social + QLatin1String("/activity")), [](const QCborMap& reply) {
        // A missing items member gives an empty list; an item that is not an object makes the call
        // throw RecordError.
        return json::records<ActivityItem>(at(reply, "items"));
    });
}

QCoro::Task<QList<DmThread>> LumbrelService::inbox()
{
    return readReply(m_api->get(social + QLatin1String("/dm")), [](const QCborMap& reply) {
        return json::records<DmThread>(at(reply, "items"));
    });
}

QCoro::Task<qint64> LumbrelService::openChat(QString username)
{
    return readReply(m_api->postJson(social + QLatin1String("/dm/open"), {{"user", username}}),
                     [](const QCborMap& reply) {
                         const QCborValue id = at(reply, "thread_id");
                         // Unlike count, a missing or null id is an error here; a Double such as
                         // 5.0 is accepted and truncated to 5.
                         if (!id.isInteger() && !id.isDouble())
                             throw RecordError("the reply has no \"thread_id\" number");
                         return count(id);
                     });
}

QCoro::Task<ChatPage> LumbrelService::chat(qint64 threadId, qint64 after)
{
    // "after" is always sent since its text is never empty: 0 goes as "0".
    return readReply(m_api->get(social + QLatin1String("/dm/") + number(threadId), {{"after", number(after)}}),
                     [](const QCborMap& reply) {
                         ChatPage page;
                         // The thread object is required; the items list may be absent and then
                         // gives no messages.
                         page.thread = DmThread::fromJson(requiredObject(reply, "thread"));
                         page.messages = json::records<DmMessage>(at(reply, "items"));
                         return page;
                     });
}

QCoro::Task<DmMessage> LumbrelService::send(qint64 threadId, QString text)
{
    return readReply(
        m_api->postJson(social + QLatin1String("/dm/") + number(threadId) + QLatin1String("/send"), {{"text", text}}),
        [](const QCborMap& reply) { return DmMessage::fromJson(requiredObject(reply, "message")); });
}

QCoro::Task<PostPage> LumbrelService::discover(int page, QString search)
{
    // An empty search drops q, so the same call serves browsing and searching.
    return readReply(m_api->get(social + QLatin1String("/discover"), {{"q", search}, {"page", number(page)}}),
                     [](const QCborMap& reply) { return PostPage::fromJson(reply); });
}

QCoro::Task<ReelsPage> LumbrelService::reels(int page)
{
    // The video feed is asked for with tab fixed to "shorts"; has_more is true only when the reply
    // holds the boolean true.
    return readReply(m_api->get(videos + QLatin1String("/feed"), {{"tab", "shorts"}, {"page", number(page)}}),
                     [](const QCborMap& reply) {
                         return ReelsPage{json::records<Reel>(at(reply, "items")),
                                          isTrue(reply, "has_more")};
                     });
}

QCoro::Task<LikeResult> LumbrelService::likeReel(Reel video)
{
    return readReply(
        m_api->postForm(videos + QLatin1String("/v/") + number(video.id) + QLatin1String("/like"), src(video.src)),
        [](const QCborMap& reply) {
            return LikeResult{isTrue(reply, "liked"), count(at(reply, "likes"))};
        });
}

QCoro::Task<ReelPlay> LumbrelService::reelPlay(Reel video)
{
    // The reel's source tag goes along as src, the same way as for posts.
    return readReply(m_api->get(videos + QLatin1String("/v/") + number(video.id), src(video.src)),
                     [](const QCborMap& reply) { return ReelPlay::fromJson(reply); });
}
