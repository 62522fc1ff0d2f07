/*
 * Declares the QML controller for one post's page. QML must set the service, session, navigator
 * and starting card before it can work. QQmlParserStatus gives it componentComplete, which QML
 * calls once those bindings are set. The properties that come from the post's detail share one
 * detailChanged signal and read an optional detail, so until it arrives loaded and isOwner are
 * false and tagged and sharePath are empty. The post shown is kept as a copy separate from the
 * input card.
 */
#pragma once

#include "api/lumbrel_service.h"
#include "api/models.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

// Only pointers to these are held, so forward declarations are enough here.
class Navigator;
class Session;

// The post page's state: the post as it now stands, its loaded detail and
// comments, the comment being sent, and the owner's deletion.
class PostScreenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(PostCard input READ input WRITE setInput NOTIFY inputChanged REQUIRED)
    Q_PROPERTY(PostCard post READ post NOTIFY postChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY detailChanged)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY detailChanged)
    Q_PROPERTY(QStringList tagged READ tagged NOTIFY detailChanged)
    Q_PROPERTY(QString sharePath READ sharePath NOTIFY detailChanged)
    Q_PROPERTY(QVariantList comments READ comments NOTIFY commentsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

public:
    using QObject::QObject;

    PostCard input() const { return m_input; }
    void setInput(const PostCard& input);
    PostCard post() const { return m_post; }
    // True once a detail has been stored; until then every detail-based getter falls back to its
    // default.
    bool loaded() const { return m_detail.has_value(); }
    bool isOwner() const { return m_detail && m_detail->isOwner; }
    QStringList tagged() const { return m_detail ? m_detail->tagged : QStringList(); }
    QString sharePath() const { return m_detail ? m_detail->sharePath : QString(); }
    QVariantList comments() const;
    QString error() const { return m_error; }
    bool sending() const { return m_sending; }

    // Nothing is needed before bindings are applied; the work starts in componentComplete.
    void classBegin() override {}
    void componentComplete() override;

    QCoro::Task<> load();
    Q_INVOKABLE void send(const QString& text);
    QCoro::Task<> runSend(QString text);
    Q_INVOKABLE void ownerMenu();
    QCoro::Task<> runOwnerMenu();
    // The card's changes, kept without a rebuild.
    Q_INVOKABLE void store(const PostCard& post) { m_post = post; }
    Q_INVOKABLE bool isMine(const QString& owner) const;
    Q_INVOKABLE void reportComment(int index);
    Q_INVOKABLE void openProfile(const QString& username);

Q_SIGNALS:
    void collaboratorsChanged();
    void inputChanged();
    void postChanged();
    void detailChanged();
    void commentsChanged();
    void errorChanged();
    void sendingChanged();
    void commentSent();
    void deleted();

private:
    void setSending(bool sending);
    void showError(std::exception_ptr failure);

    // QPointer turns null when the pointed-to object is destroyed, so each use can test it first.
    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    PostCard m_input;
    PostCard m_post;
    // Empty until the detail arrives; loaded, isOwner, tagged and sharePath all read it.
    std::optional<PostDetail> m_detail;
    QList<PostComment> m_comments;
    QString m_error;
    // Read by sending() and changed only through the private setSending.
    bool m_sending = false;
};
