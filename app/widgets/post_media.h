#pragma once

#include "api/models.h"

#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The address a linked video opens in the browser: a YouTube player address
// becomes its watch page, a Vimeo player address the video's own page.
QString linkedVideoAddress(const QString& embed, const QString& address);

// The media area of a post: which view each item needs, the carousel page
// and the big heart of a double tap.
class PostMediaController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PostCard post READ post WRITE setPost NOTIFY postChanged)
    Q_PROPERTY(int count READ count NOTIFY postChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool heart READ heart NOTIFY heartChanged)

public:
    explicit PostMediaController(QObject* parent = nullptr);

    PostCard post() const { return m_post; }
    void setPost(const PostCard& post);
    int count() const { return int(m_post.media.size()); }
    int page() const { return m_page; }
    void setPage(int page);
    bool heart() const { return m_heart; }

    // What page index shows: "kind" (picture, video or embed) with "url" for
    // pictures, or "source" and "properties" for the view to load.
    Q_INVOKABLE QVariantMap item(int index) const;
    Q_INVOKABLE void doubleTap();
    Q_INVOKABLE void next() { setPage(m_page + 1); }
    Q_INVOKABLE void previous() { setPage(m_page - 1); }

Q_SIGNALS:
    void postChanged();
    void pageChanged();
    void heartChanged();
    // The card likes the post (only on, never off).
    void doubleTapped();

private:
    QString abs(const QString& path) const;
    void setHeart(bool heart);

    PostCard m_post;
    int m_page = 0;
    bool m_heart = false;
    QTimer m_heartTimer;
};
