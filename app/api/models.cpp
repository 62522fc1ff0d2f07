/*
 * Turns reply maps into the records declared in models.h, one fromJson per record, and makes
 * changed copies of PostCard and Profile. Each reader fetches members by key through the small
 * at/iAt/sAt/trueAt helpers, which pass the raw value to the json conversions, so those
 * conversions decide what a missing or odd member becomes. A nested object a record cannot do
 * without, the detail's post, throws RecordError when it is not an object. Optional nested parts
 * (an activity's post, a video's play and video) are skipped or read as empty when absent or null,
 * and throw only when present with another kind.
 */
#include "models.h"

#include <QUrl>

namespace {

using json::i;
using json::isTrue;
using json::s;

QCborValue at(const QCborMap& m, const char* key)
{
    // QCborMap::value gives an undefined QCborValue for a missing key, which is why callers below
    // test isUndefined alongside isNull.
    return m.value(QLatin1String(key));
}

qint64 iAt(const QCborMap& m, const char* key)
{
    return i(at(m, key));
}

QString sAt(const QCborMap& m, const char* key)
{
    return s(at(m, key));
}

bool trueAt(const QCborMap& m, const char* key)
{
    return isTrue(at(m, key));
}

// The display name, or the user name when the display name is empty.
QString displayName(const QCborMap& m, const char* nameKey, const char* userKey)
{
    const QString name = sAt(m, nameKey);
    return name.isEmpty() ? sAt(m, userKey) : name;
}

QString kindAt(const QCborMap& m)
{
    // An empty or absent kind reads as "image", the same default PostCard and StoryItem carry, so
    // isVideo is false unless the reply says "video".
    const QString kind = sAt(m, "kind");
    return kind.isEmpty() ? QStringLiteral("image") : kind;
}

// A member that may be absent or none (read as an empty object) but is
// otherwise an object.
QCborMap optionalObject(const QCborMap& m, const char* key, const char* what)
{
    const QCborValue v = at(m, key);
    if (v.isUndefined() || v.isNull())
        return {};
    // A present member of another kind is a reply of the wrong shape, not a missing part, so it
    // throws with the caller's message instead of reading as empty.
    if (!v.isMap())
        throw RecordError(what);
    return v.toMap();
}

} // namespace

QString PostCard::cover() const
{
    // A linked video shows its thumbnail, since its media entry is the outside address. An
    // uploaded post shows its first media entry: media ["a.jpg","b.jpg"] gives "a.jpg", and no
    // media gives an empty string.
    if (isEmbed())
        return thumb;
    return media.isEmpty() ? QString() : media.first();
}

PostCard PostCard::copyWith(const Changes& changes) const
{
    // Only the members set in changes replace the copy's. copyWith({.likes = 8}) keeps liked,
    // saved and comments as they were, and the card it is called on is left untouched.
    PostCard copy = *this;
    if (changes.comments)
        copy.comments = *changes.comments;
    if (changes.liked)
        copy.liked = *changes.liked;
    if (changes.likes)
        copy.likes = *changes.likes;
    if (changes.saved)
        copy.saved = *changes.saved;
    return copy;
}

PostCard PostCard::fromJson(const QCborMap& json)
{
    PostCard p;
    p.id = iAt(json, "id");
    p.src = sAt(json, "src");
    p.owner = sAt(json, "owner");
    p.name = displayName(json, "name", "owner");
    p.avatar = sAt(json, "avatar");
    p.caption = sAt(json, "caption");
    p.kind = kindAt(json);
    p.embed = sAt(json, "embed");
    p.thumb = sAt(json, "thumb");
    p.location = sAt(json, "location");
    p.visibility = sAt(json, "visibility");
    p.sharePath = sAt(json, "share_path");
    p.media = json::texts(at(json, "media"));
    p.tags = json::texts(at(json, "tags"));
    p.likes = iAt(json, "likes");
    p.comments = iAt(json, "comments");
    p.liked = trueAt(json, "liked");
    p.saved = trueAt(json, "saved");
    p.aiMade = trueAt(json, "ai_made");
    p.createdAt = json::d(at(json, "created_at"));
    return p;
}

PostPage PostPage::fromJson(const QCborMap& json)
{
    PostPage page;
    page.items = json::records<PostCard>(at(json, "items"));
    page.hasMore = trueAt(json, "has_more");
    return page;
}

FeedPage FeedPage::fromJson(const QCborMap& json)
{
    FeedPage page;
    // PostPage::fromJson reads items and has_more from the same map. The assignment through the
    // base reference replaces only the PostPage part, so discover, stories and followingCount are
    // filled by the lines after it.
    static_cast<PostPage&>(page) = PostPage::fromJson(json);
    page.discover = json::records<PostCard>(at(json, "discover"));
    page.stories = json::records<StoryRing>(at(json, "stories"));
    page.followingCount = iAt(json, "following_count");
    return page;
}

PostComment PostComment::fromJson(const QCborMap& json)
{
    PostComment c;
    c.id = iAt(json, "id");
    c.owner = sAt(json, "owner");
    c.name = displayName(json, "name", "owner");
    c.text = sAt(json, "text");
    c.createdAt = json::d(at(json, "created_at"));
    return c;
}

PostDetail PostDetail::fromJson(const QCborMap& json)
{
    const QCborValue post = at(json, "post");
    // An absent "post" is undefined, not a map, so it throws just as a wrong kind does, and a
    // detail is never built without its post.
    if (!post.isMap())
        throw RecordError("the post detail has no \"post\" object");
    PostDetail detail;
    detail.post = PostCard::fromJson(post.toMap());
    detail.comments = json::records<PostComment>(at(json, "comments"));
    detail.tagged = json::texts(at(json, "tagged"));
    detail.isOwner = trueAt(json, "is_owner");
    detail.sharePath = sAt(json, "share_path");
    return detail;
}

Profile Profile::copyWith(const Changes& changes) const
{
    Profile copy = *this;
    if (changes.followers)
        copy.followers = *changes.followers;
    if (changes.isFollowing)
        copy.isFollowing = *changes.isFollowing;
    return copy;
}

Profile Profile::fromJson(const QCborMap& json)
{
    Profile p;
    p.owner = sAt(json, "owner");
    p.display = displayName(json, "display", "owner");
    p.bio = sAt(json, "bio");
    p.avatar = sAt(json, "avatar");
    p.src = sAt(json, "src");
    p.posts = iAt(json, "posts");
    p.followers = iAt(json, "followers");
    p.following = iAt(json, "following");
    p.isFollowing = trueAt(json, "is_following");
    p.isMe = trueAt(json, "is_me");
    p.iBlocked = trueAt(json, "i_blocked");
    return p;
}

StoryRing StoryRing::fromJson(const QCborMap& json)
{
    StoryRing r;
    r.owner = sAt(json, "owner");
    r.name = displayName(json, "name", "owner");
    r.src = sAt(json, "src");
    r.avatar = sAt(json, "avatar");
    r.count = iAt(json, "count");
    r.unseen = trueAt(json, "unseen");
    return r;
}

StoryItem StoryItem::fromJson(const QCborMap& json)
{
    StoryItem item;
    item.id = iAt(json, "id");
    item.media = sAt(json, "media");
    item.kind = kindAt(json);
    item.caption = sAt(json, "caption");
    item.createdAt = json::d(at(json, "created_at"));
    item.seen = trueAt(json, "seen");
    const QCborValue views = at(json, "views");
    // views stays empty when absent or null, so QML later sees undefined rather than 0. Any other
    // value goes through i.
    if (!views.isUndefined() && !views.isNull())
        item.views = i(views);
    return item;
}

StorySet StorySet::fromJson(const QCborMap& json)
{
    StorySet set;
    set.owner = sAt(json, "owner");
    set.name = displayName(json, "name", "owner");
    set.src = sAt(json, "src");
    set.avatar = sAt(json, "avatar");
    set.isMe = trueAt(json, "is_me");
    set.items = json::records<StoryItem>(at(json, "items"));
    return set;
}

DmThread DmThread::fromJson(const QCborMap& json)
{
    DmThread t;
    t.id = iAt(json, "id");
    t.unread = iAt(json, "unread");
    t.other = sAt(json, "other");
    t.name = displayName(json, "name", "other");
    t.avatar = sAt(json, "avatar");
    t.lastText = sAt(json, "last_text");
    t.lastMine = trueAt(json, "last_mine");
    t.lastAt = json::d(at(json, "last_at"));
    return t;
}

DmMessage DmMessage::fromJson(const QCborMap& json)
{
    DmMessage m;
    m.id = iAt(json, "id");
    m.text = sAt(json, "text");
    m.createdAt = json::d(at(json, "created_at"));
    m.mine = trueAt(json, "mine");
    return m;
}

ActivityItem ActivityItem::fromJson(const QCborMap& json)
{
    ActivityItem a;
    a.kind = sAt(json, "kind");
    a.actor = sAt(json, "actor");
    a.name = displayName(json, "name", "actor");
    a.avatar = sAt(json, "avatar");
    a.text = sAt(json, "text");
    a.sub = sAt(json, "sub");
    const QCborValue post = at(json, "post");
    // No post, or a null one, leaves postId empty and postSrc and postThumb blank. Only a present
    // non-object is an error.
    if (!post.isUndefined() && !post.isNull()) {
        if (!post.isMap())
            throw RecordError("an activity's \"post\" is not an object");
        const QCborMap p = post.toMap();
        a.postId = iAt(p, "id");
        a.postSrc = sAt(p, "src");
        a.postThumb = sAt(p, "thumb");
    }
    a.createdAt = json::d(at(json, "created_at"));
    a.isNew = trueAt(json, "new");
    return a;
}

Reel Reel::fromJson(const QCborMap& json)
{
    Reel r;
    r.id = iAt(json, "id");
    r.views = iAt(json, "views");
    r.src = sAt(json, "src");
    r.title = sAt(json, "title");
    r.owner = sAt(json, "owner");
    r.channel = displayName(json, "channel", "owner");
    r.thumb = sAt(json, "thumb");
    return r;
}

ReelPlay ReelPlay::fromJson(const QCborMap& json)
{
    // Either part may be missing. An absent part reads as an empty map, so its members get
    // whatever the readers return for keys that are not there.
    const QCborMap play = optionalObject(json, "play", "a video's \"play\" is not an object");
    const QCborMap video = optionalObject(json, "video", "a video's \"video\" is not an object");
    ReelPlay r;
    const QString type = sAt(play, "type");
    // An empty or absent type keeps the default "file", which makes isFile true.
    if (!type.isEmpty())
        r.type = type;
    r.url = sAt(play, "url");
    r.embedUrl = sAt(play, "embed_url");
    // The clip id goes in as one path segment, so the page stays on its site.
    const QString clip = QString::fromLatin1(QUrl::toPercentEncoding(sAt(play, "id")));
    // The type test is exact and case-sensitive. A youtube clip "abc" gets the shorts prefix
    // followed by "abc", and an id "a/b" is encoded to "a%2Fb". Any other type, "file" included,
    // copies embedUrl, which may itself be empty.
    if (r.type == QLatin1String("youtube"))
        r.watchUrl = QLatin1String(youtubeShortsPrefix) + clip;
    else if (r.type == QLatin1String("vimeo"))
        r.watchUrl = QLatin1String(vimeoPagePrefix) + clip;
    else
        r.watchUrl = r.embedUrl;
    // liked sits at the top of the reply while likes comes from the "video" part, so a reply
    // without "video" still carries liked.
    r.liked = trueAt(json, "liked");
    r.likes = iAt(video, "likes");
    return r;
}

Collection Collection::fromJson(const QCborMap& json)
{
    Collection c;
    c.id = iAt(json, "id");
    c.count = iAt(json, "count");
    c.name = sAt(json, "name");
    return c;
}

SavedPage SavedPage::fromJson(const QCborMap& json)
{
    SavedPage page;
    // Each item is read twice, once as a PostCard and once for its collection_id, and both lists
    // grow in step, so collectionIds[k] belongs to items[k]. An absent or null id appends nullopt,
    // marking the post unfiled.
    for (const auto& item : json::list(at(json, "items"))) {
        page.items.append(PostCard::fromJson(item));
        const QCborValue collection = at(item, "collection_id");
        if (collection.isUndefined() || collection.isNull())
            page.collectionIds.append(std::nullopt);
        else
            page.collectionIds.append(i(collection));
    }
    page.collections = json::records<Collection>(at(json, "collections"));
    page.total = iAt(json, "total");
    return page;
}

QVariantList SavedPage::collectionIdList() const
{
    QVariantList out;
    // Empty ids become an invalid QVariant, which QML sees as undefined, so the list keeps the
    // length and order of items.
    for (const auto& id : collectionIds)
        out.append(id ? QVariant(*id) : QVariant());
    return out;
}
