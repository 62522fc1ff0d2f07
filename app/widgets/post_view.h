#pragma once

#include "api/lumbrel_service.h"
#include "api/models.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <exception>

class Navigator;
class Session;

// The public address of a post: the one its record carries, else
// "/lumbrel/public/<id>?src=<src or root>".
QString publicPostPath(const PostCard& post);
// Copies `address` (or the post's public link when empty), made absolute, to
// the clipboard and confirms it unless `place` has closed.
void sharePost(QPointer<QObject> place, Api* api, Navigator* navigator, const PostCard& post, const QString& address);

// The state of one post card: its working copy of the post, changed at once
// by likes and saves and corrected or rolled back when the server answers.
class PostViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service READ service WRITE setService NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Session* session READ session WRITE setSession NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator READ navigator WRITE setNavigator NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(PostCard input READ input WRITE setInput NOTIFY inputChanged REQUIRED)
    Q_PROPERTY(PostCard post READ post NOTIFY postChanged)
    Q_PROPERTY(bool liking READ liking NOTIFY likingChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool mine READ mine NOTIFY postChanged)

public:
    using QObject::QObject;

    LumbrelService* service() const { return m_service; }
    void setService(LumbrelService* service);
    Session* session() const { return m_session; }
    void setSession(Session* session);
    Navigator* navigator() const { return m_navigator; }
    void setNavigator(Navigator* navigator);
    PostCard input() const { return m_input; }
    // A different record from the owner replaces the working copy; the same one keeps it.
    void setInput(const PostCard& input);
    PostCard post() const { return m_post; }
    bool liking() const { return m_liking; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool mine() const;

    // Makes `post` the working copy and tells the owner.
    void set(const PostCard& post);

    // Toggles the like; with `onlyOn` it only ever likes (the double tap).
    Q_INVOKABLE void like(bool onlyOn = false);
    QCoro::Task<> runLike(bool onlyOn);
    Q_INVOKABLE void save();
    QCoro::Task<> runSave();
    Q_INVOKABLE void saveToCollection();
    QCoro::Task<> runSaveToCollection();
    Q_INVOKABLE void share(const QString& address);
    Q_INVOKABLE void report();
    Q_INVOKABLE void openProfile();

Q_SIGNALS:
    void collaboratorsChanged();
    void inputChanged();
    void postChanged();
    void likingChanged();
    void expandedChanged();
    // Every change the card makes, for its owner to store.
    void changed(const PostCard& post);

private:
    void setLiking(bool liking);
    void showError(std::exception_ptr failure);

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    PostCard m_input;
    PostCard m_post;
    bool m_liking = false;
    bool m_expanded = false;
};
