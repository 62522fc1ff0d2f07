/*
 * Declares the profile page controller that QML creates with a service, session, navigator and
 * username. Loading starts true, so the view shows its loading state before the first reply.
 * hasProfile stays false until a profile has been set. The posts model is a member owned by the
 * controller. page, hasMore, loading, busy and error all share the single changed signal.
 */
#pragma once

#include "api/lumbrel_service.h"
#include "api/models.h"
#include "screens/post_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

// Held only through QPointer, so forward declarations are enough.
class Navigator;
class Session;

// One member's profile: the header's record, the posts page by page, and the
// actions the viewer has on that member (follow, block, report, edit).
class ProfileScreenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged REQUIRED)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
    Q_PROPERTY(Profile profile READ profile NOTIFY profileChanged)
    Q_PROPERTY(PostListModel* posts READ posts CONSTANT)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    using QObject::QObject;

    QString username() const { return m_username; }
    // Reloads on a new name once the component is complete.
    void setUsername(const QString& username);
    bool hasProfile() const { return m_profile.has_value(); }
    // Gives a default-constructed Profile while none has loaded, so QML bindings always get a
    // value.
    Profile profile() const { return m_profile.value_or(Profile()); }
    // Points at the member model, which lives as long as the controller; that is why the property
    // is CONSTANT.
    PostListModel* posts() { return &m_posts; }
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void follow();
    Q_INVOKABLE void block();
    Q_INVOKABLE void report();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void openSaved();
    Q_INVOKABLE void signOut();

    // Awaitable forms of the invokables, so one action can await another, as block and edit do
    // with a reload.
    QCoro::Task<> runReload();
    QCoro::Task<> runLoadMore();
    QCoro::Task<> runFollow();
    QCoro::Task<> runBlock();
    QCoro::Task<> runEdit();
    QCoro::Task<> runOpen(int index);
    QCoro::Task<> runSignOut();

Q_SIGNALS:
    void collaboratorsChanged();
    void usernameChanged();
    void profileChanged();
    void changed();

private:
    void showError(std::exception_ptr failure);
    void setProfile(const Profile& profile);

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    QString m_username;
    std::optional<Profile> m_profile;
    PostListModel m_posts;
    // Index of the last page appended, with 0 for the first page; a page request asks for the one
    // after it.
    int m_page = 0;
    // Only the latest reload fills the screen, and a page asked for before
    // it belongs to the list it replaced.
    int m_reloadGeneration = 0;
    // Set in componentComplete; until then, name changes do not reload.
    bool m_complete = false;
    bool m_hasMore = false;
    // Starts true so the first frame shows the loading state.
    bool m_loading = true;
    // Guards against overlapping page requests; a reload clears it.
    bool m_loadingMore = false;
    // Set only while a follow request is pending.
    bool m_busy = false;
    QString m_error;
};
