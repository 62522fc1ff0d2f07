#pragma once

#include "api/models.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>
#include <QCoro/QCoroTask>
#include <exception>

class Navigator;
class Session;

// The routines many screens share to open pages and to report a failed
// server call.
class Nav {
public:
    Nav(Session* session, Navigator* navigator);

    // Signs out on 401, asks for the rules on "accept_rules", otherwise shows
    // the failure at the bottom of the window, unless `place` has closed.
    // Shows nothing once the session or the navigator is gone.
    QCoro::Task<> showApiError(QPointer<QObject> place, std::exception_ptr failure) const;

    // Opens a member's profile as a full page; ends when it is closed.
    QCoro::Task<> openProfile(QPointer<QObject> place, QString username) const;
    // Opens a post; hands back the post as it now stands, or none once deleted.
    QCoro::Task<std::optional<PostCard>> openPost(QPointer<QObject> place, PostCard post) const;
    // Shows a post in place of the page on top (a composer that made it).
    void replaceWithPost(PostCard post) const;
    // Plays the stories from the ring at `start`; hands back whose were shown.
    QCoro::Task<QSet<QString>> openStories(QPointer<QObject> place, QList<StoryRing> rings, int start) const;

private:
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
};
