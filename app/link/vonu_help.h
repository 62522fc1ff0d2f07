#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

class KeyValueStore;
class Navigator;
class QNetworkAccessManager;

// The topic objects of a topics document (an object with "topics", or the
// list itself); anything else gives none.
QJsonArray vonuHelpDecode(const QByteArray& document);

// How long the help centre waits for the whole of each reply.
struct VonuHelpLimits {
    std::chrono::milliseconds topics{8000};
    std::chrono::milliseconds post{30000};
};

// The help centre's server: plain requests to the suite server, never with
// the session cookie, each with its own time limit; every failure comes back
// as an absent result, never as an error.
class VonuHelp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The help centre is owned by the application root")

public:
    static constexpr auto storedKey = "vonu.help.topics";
    using Limits = VonuHelpLimits;

    // `plugins` is the object the host's URL launcher is published on.
    VonuHelp(QString origin, std::shared_ptr<KeyValueStore> store, Navigator* navigator, QObject* plugins,
             QObject* parent = nullptr, Limits limits = {});

    // The stored topics, or the built-in ones when none usable are stored.
    QJsonArray saved() const;
    // The server's topics, stored when there are any; none on any failure.
    QCoro::Task<std::optional<QJsonArray>> refresh();
    // A question ("ask") or a ticket ("ticket"): the reply object with its
    // status under "_status", whatever the status; none without a JSON object.
    QCoro::Task<std::optional<QJsonObject>> post(QString kind, QJsonObject body);

    Navigator* navigator() const;
    // Opens the help page on top of the pages.
    Q_INVOKABLE void openPage();
    // Opens the full help centre in the browser.
    Q_INVOKABLE void openWebHelp();

private:
    QString m_origin;
    std::shared_ptr<KeyValueStore> m_store;
    QPointer<Navigator> m_navigator;
    QObject* m_plugins;
    QNetworkAccessManager* m_network;
    Limits m_limits;
};

// The help page: topics that work offline with a search, questions the
// server answers with their sources, and the support ticket.
class VonuHelpPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(VonuHelp* help READ help WRITE setHelp NOTIFY helpChanged REQUIRED)
    // The topics to show, each a map: "key" (the card's identity), "id",
    // "icon", "title", "summary", "purpose", "steps", "flow", "tips", "expanded".
    Q_PROPERTY(QVariantList shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    // Newest first, each a map: "question", "answered", "answer", "sources"
    // (maps with at least "id" and "title").
    Q_PROPERTY(QVariantList questions READ questions NOTIFY questionsChanged)

public:
    using QObject::QObject;

    VonuHelp* help() const { return m_help; }
    void setHelp(VonuHelp* help);
    QVariantList shown() const;
    bool offline() const { return m_offline; }
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    QString question() const { return m_question; }
    void setQuestion(const QString& question);
    bool asking() const { return m_asking; }
    QVariantList questions() const { return m_questions; }
    QJsonArray topics() const { return m_topics; }

    Q_INVOKABLE void load() { runLoad(); }
    QCoro::Task<> runLoad();
    Q_INVOKABLE void sendQuestion() { runSendQuestion(); }
    QCoro::Task<> runSendQuestion();
    Q_INVOKABLE void contact() { runContact(); }
    QCoro::Task<> runContact();
    // Shows every topic, the source's first and opened.
    Q_INVOKABLE void openSource(const QString& id);
    Q_INVOKABLE void toggle(const QString& key);

    // Whether a topic holds every word of a search.
    static bool matches(const QJsonObject& topic, const QString& search);

Q_SIGNALS:
    void helpChanged();
    void shownChanged();
    void offlineChanged();
    void searchChanged();
    void questionChanged();
    void askingChanged();
    void questionsChanged();

private:
    void setTopics(const QJsonArray& topics);
    void setAsking(bool asking);
    void answer(const std::optional<QJsonObject>& reply);

    QPointer<VonuHelp> m_help;
    QJsonArray m_topics;
    bool m_offline = false;
    QString m_search;
    std::optional<QString> m_opened;
    QString m_question;
    bool m_asking = false;
    QVariantList m_questions;
    QHash<QString, bool> m_expanded;
};
