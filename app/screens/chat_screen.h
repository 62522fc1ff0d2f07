#pragma once

#include "api/lumbrel_service.h"
#include "screens/chat_messages.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

class Navigator;
class Session;

// One conversation: its header, its messages, a poll for newer ones every
// four seconds while the page is open, and the message being sent.
class ChatScreenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(qint64 threadId MEMBER m_threadId NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(bool loaded READ loaded NOTIFY threadChanged)
    Q_PROPERTY(DmThread thread READ thread NOTIFY threadChanged)
    Q_PROPERTY(ChatMessages* messages READ messages CONSTANT)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(int maximumLength READ maximumLength CONSTANT)

public:
    explicit ChatScreenController(QObject* parent = nullptr);
    ~ChatScreenController() override;

    static constexpr int pollMs = 4000;
    // What the server takes; a longer text is refused whole, never cut.
    static constexpr int maximumLength() { return 2000; }

    // A message's time on the 24-hour clock in India Standard Time; empty for none.
    static QString clock(const std::optional<QDateTime>& time);
    // The chat page, to push with its "threadId".
    static QUrl page() { return QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/ChatScreen.qml")); }
    // Whether a chat page shows that conversation now.
    static bool isShown(qint64 threadId);

    bool loaded() const { return m_thread.has_value(); }
    DmThread thread() const { return m_thread.value_or(DmThread()); }
    ChatMessages* messages() { return &m_messages; }
    bool sending() const { return m_sending; }
    bool checking() const { return m_checking; }

    void classBegin() override {}
    void componentComplete() override;

    QCoro::Task<> load();
    QCoro::Task<> check();
    Q_INVOKABLE void send(const QString& text);
    QCoro::Task<> runSend(QString text);
    Q_INVOKABLE void report();
    Q_INVOKABLE void openProfile();

Q_SIGNALS:
    void collaboratorsChanged();
    void threadChanged();
    void sendingChanged();
    void checkingChanged();
    // The text was sent: the input empties.
    void sent();
    // New messages are listed: the view scrolls to the end.
    void arrived();

private:
    void setSending(bool sending);
    void setChecking(bool checking);
    void showError(std::exception_ptr failure);

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    qint64 m_threadId = 0;
    bool m_shown = false;
    std::optional<DmThread> m_thread;
    ChatMessages m_messages;
    QTimer m_poll;
    bool m_sending = false;
    bool m_checking = false;
};

// Opens (or starts) the conversation with `username` and ends when its page
// closes; a failure is shown while `place` stands.
QCoro::Task<> openChatWith(QPointer<QObject> place, QPointer<LumbrelService> service, QPointer<Session> session,
                           QPointer<Navigator> navigator, QString username);
