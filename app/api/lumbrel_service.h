#pragma once

#include "api/api.h"
#include "api/models.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

struct ProfileResult {
    Profile profile;
    PostPage page; // the first posts, from the same reply
};

struct FollowResult {
    bool following = false;
    qint64 followers = 0;
};

struct LikeResult {
    bool liked = false;
    qint64 likes = 0;
};

struct Badges {
    qint64 activity = 0;
    qint64 messages = 0;
};

struct ChatPage {
    DmThread thread;
    QList<DmMessage> messages;
};

struct ReelsPage {
    QList<Reel> items;
    bool hasMore = false;
};

// One operation per social and short-video endpoint. Holds nothing but the
// shared Api and caches nothing. Server refusals arrive as ApiException,
// replies of the wrong shape as RecordError.
class LumbrelService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The service is owned by the application root")

public:
    explicit LumbrelService(Api* api, QObject* parent = nullptr);

    Api* api() const { return m_api; }

    // The one-entry query that echoes a post's, story's or video's origin tag.
    static Query src(const QString& tag);

    QCoro::Task<FeedPage> feed(int page = 0);
    QCoro::Task<StorySet> stories(QString username);
    QCoro::Task<QCborMap> storySeen(qint64 storyId, QString src);
    QCoro::Task<QCborMap> newStory(bool aiMade, QString caption, UploadFile file, UploadProgress progress = {});

    QCoro::Task<ProfileResult> profile(QString username, int page = 0);
    QCoro::Task<FollowResult> follow(QString username);
    QCoro::Task<bool> block(QString username);
    QCoro::Task<QCborMap> editProfile(std::optional<UploadFile> picture, QString bio, QString display);

    QCoro::Task<PostDetail> post(qint64 postId, QString src);
    QCoro::Task<PostComment> comment(PostCard post, QString text);
    QCoro::Task<LikeResult> like(PostCard post);
    QCoro::Task<bool> save(PostCard post);
    // "delete" in the member's words; the C++ keyword takes the name.
    QCoro::Task<QCborMap> deletePost(qint64 postId);
    QCoro::Task<PostCard> newPost(bool aiMade, QString caption, QList<UploadFile> files, QString link,
                                  QString location, QString people, QString tags, QString visibility,
                                  UploadProgress progress = {});

    QCoro::Task<SavedPage> saved(QString collectionFilter);
    QCoro::Task<QCborMap> setCollection(PostCard post, std::optional<qint64> collectionId);
    QCoro::Task<Collection> createCollection(QString name);
    QCoro::Task<QCborMap> deleteCollection(qint64 collectionId);

    QCoro::Task<Badges> badges();
    QCoro::Task<QList<ActivityItem>> activity();
    QCoro::Task<QList<DmThread>> inbox();
    QCoro::Task<qint64> openChat(QString username);
    QCoro::Task<ChatPage> chat(qint64 threadId, qint64 after = 0);
    QCoro::Task<DmMessage> send(qint64 threadId, QString text);

    QCoro::Task<PostPage> discover(int page, QString search);
    QCoro::Task<ReelsPage> reels(int page);
    QCoro::Task<LikeResult> likeReel(Reel video);
    QCoro::Task<ReelPlay> reelPlay(Reel video);

private:
    // A count in a reply: a number (a fraction cut towards zero), or 0 when
    // absent or none; any other kind throws RecordError.
    static qint64 count(const QCborValue& value);

    Api* m_api;
};
