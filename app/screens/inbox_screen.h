#pragma once

#include "api/lumbrel_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

class Navigator;
class Session;

// The member's conversations, fresh from the server on every visit, and the
// way to start a new one by user name.
class InboxScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(bool loaded READ loaded NOTIFY threadsChanged)
    Q_PROPERTY(QVariantList threads READ threads NOTIFY threadsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    using QObject::QObject;

    bool loaded() const { return m_threads.has_value(); }
    QVariantList threads() const;
    bool loading() const { return m_loading; }

    Q_INVOKABLE void reload();
    QCoro::Task<> load();
    Q_INVOKABLE void open(int index);
    QCoro::Task<> runOpen(int index);
    // "new" in the member's words; the C++ keyword takes the name.
    Q_INVOKABLE void newMessage();
    QCoro::Task<> runNewMessage();

Q_SIGNALS:
    void collaboratorsChanged();
    void threadsChanged();
    void loadingChanged();

private:
    void setLoading(bool loading);

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    std::optional<QList<DmThread>> m_threads;
    bool m_loading = false;
};
