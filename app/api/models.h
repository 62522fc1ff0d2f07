/*
 * Declares the records that replies are read into. Each is a value type whose properties are all
 * read-only, so QML can show it, and each is built by a static fromJson that reads a QCborMap.
 * Nested lists reach QML through QVariantList getters built with json::toVariantList. Optional
 * members reach QML through getters that return an invalid QVariant or QDateTime when empty.
 * FeedPage extends PostPage and fills its base from the same reply. PostCard and Profile offer
 * copyWith, which returns a new record with the set Changes members applied.
 */
#pragma once

#include "api/json.h"

#include <QCborMap>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// Every record reads a QCborMap, what Api hands over with its numbers exact.
// The QJsonObject overload serves objects built in code; it cannot tell 7.0
// from 7, so it never reads a reply.
#define LUMBREL_RECORD_FROM_JSON(Type)                                                                       \
    static Type fromJson(const QCborMap& json);                                                               \
    static Type fromJson(const QJsonObject& json) { return fromJson(QCborMap::fromJsonObject(json)); }     \
    friend bool operator==(const Type&, const Type&) = default;

// One post.
struct PostCard {
    // Q_GADGET with QML_VALUE_TYPE makes postCard a QML value type whose properties are all
    // CONSTANT, so a changed post is a new PostCard, for example one from copyWith.
    Q_GADGET
    QML_VALUE_TYPE(postCard)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString src MEMBER src CONSTANT)
    Q_PROPERTY(QString owner MEMBER owner CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString avatar MEMBER avatar CONSTANT)
    Q_PROPERTY(QString caption MEMBER caption CONSTANT)
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString embed MEMBER embed CONSTANT)
    Q_PROPERTY(QString thumb MEMBER thumb CONSTANT)
    Q_PROPERTY(QString location MEMBER location CONSTANT)
    Q_PROPERTY(QString visibility MEMBER visibility CONSTANT)
    Q_PROPERTY(QString sharePath MEMBER sharePath CONSTANT)
    Q_PROPERTY(QStringList media MEMBER media CONSTANT)
    Q_PROPERTY(QStringList tags MEMBER tags CONSTANT)
    Q_PROPERTY(qint64 likes MEMBER likes CONSTANT)
    Q_PROPERTY(qint64 comments MEMBER comments CONSTANT)
    Q_PROPERTY(bool liked MEMBER liked CONSTANT)
    Q_PROPERTY(bool saved MEMBER saved CONSTANT)
    Q_PROPERTY(bool aiMade MEMBER aiMade CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ createdAtOrInvalid CONSTANT)
    Q_PROPERTY(bool isVideo READ isVideo CONSTANT)
    Q_PROPERTY(bool isEmbed READ isEmbed CONSTANT)
    Q_PROPERTY(QString cover READ cover CONSTANT)

public:
    qint64 id = 0;
    QString src;
    QString owner;
    QString name;
    QString avatar;
    QString caption;
    // This matches kindAt's fallback in models.cpp, so a default-made card and one read without a
    // kind both count as images.
    QString kind = QStringLiteral("image");
    QString embed; // the outside site of a linked video ("youtube"); its address is in media
    QString thumb;
    QString location;
    QString visibility;
    QString sharePath; // the post's public link when the server gives one (unlisted posts need its key)
    // Addresses of the post's files. cover() uses the first unless the post is an embed, in which
    // case it uses thumb.
    QStringList media;
    QStringList tags;
    qint64 likes = 0;
    qint64 comments = 0;
    bool liked = false;
    bool saved = false;
    bool aiMade = false;
    // Empty when fromJson gave it no time. QML reads it through createdAtOrInvalid as an invalid
    // QDateTime.
    std::optional<QDateTime> createdAt;

    bool isVideo() const { return kind == QLatin1String("video"); }
    bool isEmbed() const { return !embed.isEmpty(); }
    QString cover() const;
    QDateTime createdAtOrInvalid() const { return createdAt.value_or(QDateTime()); }

    // The members a screen changes; post.copyWith({.liked = true, .likes = 8}).
    struct Changes {
        // Every member defaults to nullopt, so a designated initializer names only what changed,
        // and an unset member leaves the copy's value as it was.
        std::optional<qint64> comments = std::nullopt;
        std::optional<bool> liked = std::nullopt;
        std::optional<qint64> likes = std::nullopt;
        std::optional<bool> saved = std::nullopt;
    };
    PostCard copyWith(const Changes& changes) const;

    LUMBREL_RECORD_FROM_JSON(PostCard)
};

// One page of posts.
struct PostPage {
    Q_GADGET
    QML_VALUE_TYPE(postPage)
    Q_PROPERTY(QVariantList items READ itemList CONSTANT)
    Q_PROPERTY(bool hasMore MEMBER hasMore CONSTANT)

public:
    QList<PostCard> items;
    bool hasMore = false;

    // Items reach QML as a QVariantList built anew on each read, so a QML edit to that list does
    // not change items.
    QVariantList itemList() const { return json::toVariantList(items); }

    LUMBREL_RECORD_FROM_JSON(PostPage)
};

// One member's bubble in the stories bar.
struct StoryRing {
    Q_GADGET
    QML_VALUE_TYPE(storyRing)
    Q_PROPERTY(QString owner MEMBER owner CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString src MEMBER src CONSTANT)
    Q_PROPERTY(QString avatar MEMBER avatar CONSTANT)
    Q_PROPERTY(qint64 count MEMBER count CONSTANT)
    Q_PROPERTY(bool unseen MEMBER unseen CONSTANT)

public:
    QString owner;
    QString name;
    QString src;
    QString avatar;
    qint64 count = 0;
    bool unseen = false;

    LUMBREL_RECORD_FROM_JSON(StoryRing)
};

// The first or a further page of the feed, with suggestions and stories.
struct FeedPage : PostPage {
    // FeedPage inherits items and hasMore. This Q_GADGET adds its own properties to those of
    // PostPage, and the defaulted == compares the base members as well.
    Q_GADGET
    QML_VALUE_TYPE(feedPage)
    Q_PROPERTY(QVariantList discover READ discoverList CONSTANT)
    Q_PROPERTY(QVariantList stories READ storyList CONSTANT)
    Q_PROPERTY(qint64 followingCount MEMBER followingCount CONSTANT)

public:
    QList<PostCard> discover;
    QList<StoryRing> stories;
    qint64 followingCount = 0;

    QVariantList discoverList() const { return json::toVariantList(discover); }
    QVariantList storyList() const { return json::toVariantList(stories); }

    LUMBREL_RECORD_FROM_JSON(FeedPage)
};

// One comment under a post. name falls back to the owner's user name when the reply has none.
struct PostComment {
    Q_GADGET
    QML_VALUE_TYPE(postComment)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString owner MEMBER owner CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ createdAtOrInvalid CONSTANT)

public:
    qint64 id = 0;
    QString owner;
    QString name;
    QString text;
    std::optional<QDateTime> createdAt;

    QDateTime createdAtOrInvalid() const { return createdAt.value_or(QDateTime()); }

    LUMBREL_RECORD_FROM_JSON(PostComment)
};

// One post with its comments.
struct PostDetail {
    Q_GADGET
    QML_VALUE_TYPE(postDetail)
    Q_PROPERTY(PostCard post MEMBER post CONSTANT)
    Q_PROPERTY(QVariantList comments READ commentList CONSTANT)
    Q_PROPERTY(QStringList tagged MEMBER tagged CONSTANT)
    Q_PROPERTY(bool isOwner MEMBER isOwner CONSTANT)
    Q_PROPERTY(QString sharePath MEMBER sharePath CONSTANT)

public:
    // Read from the "post" object, which fromJson requires. A detail read from a reply therefore
    // always carries one, or RecordError was thrown instead.
    PostCard post;
    QList<PostComment> comments;
    QStringList tagged;
    bool isOwner = false;
    QString sharePath;

    QVariantList commentList() const { return json::toVariantList(comments); }

    LUMBREL_RECORD_FROM_JSON(PostDetail)
};

// One member's profile header. name-like display falls back to owner, and only followers and
// isFollowing can be replaced through copyWith.
struct Profile {
    Q_GADGET
    QML_VALUE_TYPE(profile)
    Q_PROPERTY(QString owner MEMBER owner CONSTANT)
    Q_PROPERTY(QString display MEMBER display CONSTANT)
    Q_PROPERTY(QString bio MEMBER bio CONSTANT)
    Q_PROPERTY(QString avatar MEMBER avatar CONSTANT)
    Q_PROPERTY(QString src MEMBER src CONSTANT)
    Q_PROPERTY(qint64 posts MEMBER posts CONSTANT)
    Q_PROPERTY(qint64 followers MEMBER followers CONSTANT)
    Q_PROPERTY(qint64 following MEMBER following CONSTANT)
    Q_PROPERTY(bool isFollowing MEMBER isFollowing CONSTANT)
    Q_PROPERTY(bool isMe MEMBER isMe CONSTANT)
    Q_PROPERTY(bool iBlocked MEMBER iBlocked CONSTANT)

public:
    QString owner;
    QString display;
    QString bio;
    QString avatar;
    QString src;
    qint64 posts = 0;
    qint64 followers = 0;
    qint64 following = 0;
    bool isFollowing = false;
    bool isMe = false;
    bool iBlocked = false;

    struct Changes {
        std::optional<qint64> followers = std::nullopt;
        std::optional<bool> isFollowing = std::nullopt;
    };
    Profile copyWith(const Changes& changes) const;

    LUMBREL_RECORD_FROM_JSON(Profile)
};

struct StoryItem {
    Q_GADGET
    QML_VALUE_TYPE(storyItem)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString media MEMBER media CONSTANT)
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString caption MEMBER caption CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ createdAtOrInvalid CONSTANT)
    Q_PROPERTY(bool seen MEMBER seen CONSTANT)
    Q_PROPERTY(QVariant views READ viewsOrUndefined CONSTANT)
    Q_PROPERTY(bool isVideo READ isVideo CONSTANT)

public:
    qint64 id = 0;
    QString media;
    QString kind = QStringLiteral("image");
    QString caption;
    std::optional<QDateTime> createdAt;
    bool seen = false;
    std::optional<qint64> views; // only the owner's own stories carry it

    bool isVideo() const { return kind == QLatin1String("video"); }
    QDateTime createdAtOrInvalid() const { return createdAt.value_or(QDateTime()); }
    // An absent count reaches QML as undefined rather than 0, so a screen can tell a hidden count
    // from zero views.
    QVariant viewsOrUndefined() const { return views ? QVariant(*views) : QVariant(); }

    LUMBREL_RECORD_FROM_JSON(StoryItem)
};

// All current stories of one member.
struct StorySet {
    Q_GADGET
    QML_VALUE_TYPE(storySet)
    Q_PROPERTY(QString owner MEMBER owner CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString src MEMBER src CONSTANT)
    Q_PROPERTY(QString avatar MEMBER avatar CONSTANT)
    Q_PROPERTY(bool isMe MEMBER isMe CONSTANT)
    Q_PROPERTY(QVariantList items READ itemList CONSTANT)

public:
    QString owner;
    QString name;
    QString src;
    QString avatar;
    bool isMe = false;
    QList<StoryItem> items;

    QVariantList itemList() const { return json::toVariantList(items); }

    LUMBREL_RECORD_FROM_JSON(StorySet)
};

// One conversation.
struct DmThread {
    // unread and lastMine come straight from the reply, and name falls back to the other member's
    // user name.
    Q_GADGET
    QML_VALUE_TYPE(dmThread)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(qint64 unread MEMBER unread CONSTANT)
    Q_PROPERTY(QString other MEMBER other CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString avatar MEMBER avatar CONSTANT)
    Q_PROPERTY(QString lastText MEMBER lastText CONSTANT)
    Q_PROPERTY(bool lastMine MEMBER lastMine CONSTANT)
    Q_PROPERTY(QDateTime lastAt READ lastAtOrInvalid CONSTANT)

public:
    qint64 id = 0;
    qint64 unread = 0;
    QString other;
    QString name;
    QString avatar;
    QString lastText;
    bool lastMine = false;
    std::optional<QDateTime> lastAt;

    QDateTime lastAtOrInvalid() const { return lastAt.value_or(QDateTime()); }

    LUMBREL_RECORD_FROM_JSON(DmThread)
};

struct DmMessage {
    Q_GADGET
    QML_VALUE_TYPE(dmMessage)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ createdAtOrInvalid CONSTANT)
    Q_PROPERTY(bool mine MEMBER mine CONSTANT)

public:
    qint64 id = 0;
    QString text;
    std::optional<QDateTime> createdAt;
    bool mine = false;

    QDateTime createdAtOrInvalid() const { return createdAt.value_or(QDateTime()); }

    LUMBREL_RECORD_FROM_JSON(DmMessage)
};

// One entry of the activity list.
struct ActivityItem {
    Q_GADGET
    QML_VALUE_TYPE(activityItem)
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString actor MEMBER actor CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString avatar MEMBER avatar CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString sub MEMBER sub CONSTANT)
    Q_PROPERTY(QVariant postId READ postIdOrUndefined CONSTANT)
    Q_PROPERTY(QString postSrc MEMBER postSrc CONSTANT)
    Q_PROPERTY(QString postThumb MEMBER postThumb CONSTANT)
    Q_PROPERTY(QDateTime createdAt READ createdAtOrInvalid CONSTANT)
    Q_PROPERTY(bool isNew MEMBER isNew CONSTANT)

public:
    QString kind;
    QString actor;
    QString name;
    QString avatar;
    QString text;
    QString sub;
    // Set only when the reply carries a post object. postSrc and postThumb come from that same
    // object and stay empty otherwise.
    std::optional<qint64> postId;
    QString postSrc;
    QString postThumb;
    std::optional<QDateTime> createdAt;
    bool isNew = false;

    // An empty postId is handed to QML as an invalid QVariant, which it reads as undefined,
    // instead of as id 0.
    QVariant postIdOrUndefined() const { return postId ? QVariant(*postId) : QVariant(); }
    QDateTime createdAtOrInvalid() const { return createdAt.value_or(QDateTime()); }

    LUMBREL_RECORD_FROM_JSON(ActivityItem)
};

// One short video of the video feed.
struct Reel {
    Q_GADGET
    QML_VALUE_TYPE(reel)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(qint64 views MEMBER views CONSTANT)
    Q_PROPERTY(QString src MEMBER src CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString owner MEMBER owner CONSTANT)
    Q_PROPERTY(QString channel MEMBER channel CONSTANT)
    Q_PROPERTY(QString thumb MEMBER thumb CONSTANT)

public:
    // views is read as a number, and channel falls back to owner when the reply has no channel
    // name.
    qint64 id = 0;
    qint64 views = 0;
    QString src;
    QString title;
    QString owner;
    QString channel;
    QString thumb;

    LUMBREL_RECORD_FROM_JSON(Reel)
};

// How to play one short video; read from the whole reply of the video.
struct ReelPlay {
    Q_GADGET
    QML_VALUE_TYPE(reelPlay)
    Q_PROPERTY(QString type MEMBER type CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(QString embedUrl MEMBER embedUrl CONSTANT)
    Q_PROPERTY(QString watchUrl MEMBER watchUrl CONSTANT)
    Q_PROPERTY(bool liked MEMBER liked CONSTANT)
    Q_PROPERTY(qint64 likes MEMBER likes CONSTANT)
    Q_PROPERTY(bool isFile READ isFile CONSTANT)

public:
    // ReelPlay::fromJson appends the percent-encoded clip id to these prefixes to build watchUrl
    // for the youtube and vimeo types.
    static constexpr auto youtubeShortsPrefix = "https://www.youtube.com/shorts/";
    static constexpr auto vimeoPagePrefix = "https://vimeo.com/";

    // "file" is kept when the play object names no type, and it is the value isFile tests.
    QString type = QStringLiteral("file");
    QString url;
    QString embedUrl;
    // A page address for the clip: built from a prefix for youtube and vimeo, and otherwise a copy
    // of embedUrl.
    QString watchUrl;
    bool liked = false;
    // likes comes from the reply's video object, while liked comes from the reply's top level.
    qint64 likes = 0;

    bool isFile() const { return type == QLatin1String("file"); }

    LUMBREL_RECORD_FROM_JSON(ReelPlay)
};

struct Collection {
    Q_GADGET
    QML_VALUE_TYPE(collection)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(qint64 count MEMBER count CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
    qint64 id = 0;
    qint64 count = 0;
    QString name;

    LUMBREL_RECORD_FROM_JSON(Collection)
};

// One view of the saved posts, with the collection each post sits in.
struct SavedPage {
    Q_GADGET
    QML_VALUE_TYPE(savedPage)
    Q_PROPERTY(QVariantList items READ itemList CONSTANT)
    Q_PROPERTY(QVariantList collectionIds READ collectionIdList CONSTANT)
    Q_PROPERTY(QVariantList collections READ collectionList CONSTANT)
    Q_PROPERTY(qint64 total MEMBER total CONSTANT)

public:
    QList<PostCard> items;
    QList<std::optional<qint64>> collectionIds; // one per item; none when unfiled
    QList<Collection> collections;
    qint64 total = 0;

    QVariantList itemList() const { return json::toVariantList(items); }
    // Defined in models.cpp. Empty ids become invalid QVariants, so the list lines up with items.
    QVariantList collectionIdList() const;
    QVariantList collectionList() const { return json::toVariantList(collections); }

    LUMBREL_RECORD_FROM_JSON(SavedPage)
};

#undef LUMBREL_RECORD_FROM_JSON
