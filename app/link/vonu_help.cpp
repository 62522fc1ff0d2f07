/*
 * Serves the in-app help. VonuHelp reads topics from the store, falling back to the topics file in
 * resources, refreshes them from the server and saves what it gets, and posts questions and
 * contact tickets as JSON. VonuHelpPageController filters the topics by a search, tracks which
 * cards are expanded, keeps the asked questions with their answers, and sends the contact form.
 * runLoad shows the saved topics at once and swaps in the server's when they arrive, with offline
 * set when that refresh fails. Coroutines recheck QPointers after each await, because the page may
 * close meanwhile.
 */
#include "vonu_help.h"
#include "vonu_send.h"
#include "vonu_json.h"
#include "vonu_link_text.h"
#include "i18n/i18n.h"
#include "navigator.h"
#include "store/key_value_store.h"
#include "widgets/open_external.h"

#include <QFile>
#include <QJSValue>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace {

QUrl page(const char* file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/") + QLatin1String(file));
}

// An unreadable resource gives an empty list.
QJsonArray builtInTopics()
{
    QFile file(QStringLiteral(":/assets/help_topics.json"));
    return file.open(QIODevice::ReadOnly) ? vonuHelpDecode(file.readAll()) : QJsonArray();
}

QString text(const QJsonObject& object, const char* key)
{
    return vonuText(object.value(QLatin1String(key)));
}

QStringList texts(const QJsonObject& object, const char* key)
{
    QStringList list;
    for (const QJsonValue& element : object.value(QLatin1String(key)).toArray())
        list.append(vonuText(element));
    return list;
}

const QString noInternet = QStringLiteral("No internet — showing the help saved on this device.");
const QString tooMany = QStringLiteral("Too many requests — please try again later.");
const QString notSent = QStringLiteral("Could not send — please try again.");

} // namespace

// Accepts a bare array or an object holding a "topics" array. Anything else, invalid JSON
// included, gives an empty list, and elements that are not objects are dropped.
QJsonArray vonuHelpDecode(const QByteArray& document)
{
    const QJsonDocument json = QJsonDocument::fromJson(document);
    const QJsonArray list = json.isArray() ? json.array() : json.object().value(QLatin1String("topics")).toArray();
    QJsonArray topics;
    for (const QJsonValue& element : list)
        if (element.isObject())
            topics.append(element);
    return topics;
}

VonuHelp::VonuHelp(QString origin, std::shared_ptr<KeyValueStore> store, Navigator* navigator, QObject* plugins,
                   QObject* parent, Limits limits)
    : QObject(parent), m_origin(std::move(origin)), m_store(std::move(store)), m_navigator(navigator),
      m_plugins(plugins), m_network(new QNetworkAccessManager(this)), m_limits(limits)
{
}

// Stored topics win unless the stored list is empty; a store error also falls back to the built-in
// list.
QJsonArray VonuHelp::saved() const
{
    QJsonArray topics;
    try {
        if (const auto stored = m_store->text(QLatin1String(storedKey)))
            topics = vonuHelpDecode(stored->toUtf8());
    } catch (const StoreError&) {
    }
    return topics.isEmpty() ? builtInTopics() : topics;
}

// Only a 200 reply with at least one topic counts. That list is saved for next time, and a store
// failure does not stop it being returned. nullopt marks failure, which the page shows as offline.
QCoro::Task<std::optional<QJsonArray>> VonuHelp::refresh()
{
    const QNetworkRequest request(QUrl(m_origin + QStringLiteral("/api/v1/help/app/lumbrel")));
    QPointer<VonuHelp> self(this);
    const auto reply = co_await vonuSend(m_network, request, "GET", {}, m_limits.topics);
    if (!self || !reply || reply->status != 200)
        co_return std::nullopt;
    const QJsonArray topics = vonuHelpDecode(reply->body);
    if (topics.isEmpty())
        co_return std::nullopt;
    try {
        m_store->setValue(QLatin1String(storedKey),
                          QString::fromUtf8(QJsonDocument(topics).toJson(QJsonDocument::Compact)));
    } catch (const StoreError&) {
    }
    co_return topics;
}

// The HTTP status is added as "_status", so callers can tell 429 from other replies. A body that
// is not an object gives nullopt whatever the status.
QCoro::Task<std::optional<QJsonObject>> VonuHelp::post(QString kind, QJsonObject body)
{
    QNetworkRequest request(QUrl(m_origin + QStringLiteral("/api/v1/help/") + kind));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QPointer<VonuHelp> self(this);
    const auto reply = co_await vonuSend(m_network, request, "POST",
                                         QJsonDocument(body).toJson(QJsonDocument::Compact), m_limits.post);
    if (!self || !reply)
        co_return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(reply->body);
    if (!json.isObject())
        co_return std::nullopt;
    QJsonObject object = json.object();
    object.insert(QStringLiteral("_status"), reply->status);
    co_return object;
}

Navigator* VonuHelp::navigator() const
{
    return m_navigator;
}

void VonuHelp::openPage()
{
    if (m_navigator)
        m_navigator->push(page("VonuHelpPage.qml"));
}

void VonuHelp::openWebHelp()
{
    launchExternal(m_plugins, externalLink(m_origin + QStringLiteral("/help/")));
}

void VonuHelpPageController::setHelp(VonuHelp* help)
{
    if (m_help == help)
        return;
    m_help = help;
    Q_EMIT helpChanged();
}

void VonuHelpPageController::setTopics(const QJsonArray& topics)
{
    m_topics = topics;
    Q_EMIT shownChanged();
}

void VonuHelpPageController::setSearch(const QString& search)
{
    if (m_search == search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
    Q_EMIT shownChanged();
}

void VonuHelpPageController::setQuestion(const QString& question)
{
    if (m_question == question)
        return;
    m_question = question;
    Q_EMIT questionChanged();
}

void VonuHelpPageController::setAsking(bool asking)
{
    if (m_asking == asking)
        return;
    m_asking = asking;
    Q_EMIT askingChanged();
}

// Every whitespace-separated word of the lowercased search must occur as a substring of the joined
// title, summary, purpose, tags and steps; flow and tips are not searched. An empty search matches
// every topic. "wifi reset" matches a topic titled "WiFi" whose steps say "Reset".
bool VonuHelpPageController::matches(const QJsonObject& topic, const QString& search)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = search.toLower().split(space, Qt::SkipEmptyParts);
    const QString haystack = (QStringList{text(topic, "title"), text(topic, "summary"), text(topic, "purpose")}
                              + texts(topic, "tags") + texts(topic, "steps"))
                                 .join(QLatin1Char(' '))
                                 .toLower();
    for (const QString& word : words)
        if (!haystack.contains(word))
            return false;
    return true;
}

// The opened topic is moved to the front and starts expanded until toggled; every other card
// starts collapsed.
QVariantList VonuHelpPageController::shown() const
{
    QVariantList first;
    QVariantList rest;
    for (const QJsonValue& element : m_topics) {
        const QJsonObject topic = element.toObject();
        if (!matches(topic, m_search))
            continue;
        const QString id = text(topic, "id");
        const bool opened = m_opened && *m_opened == id;
        // The key carries the id and the opened flag, so topic "sync" gets "help-sync-true" while
        // opened; its expanded state is remembered apart from its closed key.
        const QString key = QStringLiteral("help-") + id + (opened ? QStringLiteral("-true") : QStringLiteral("-false"));
        const QString icon = text(topic, "icon");
        const QVariantMap view{{QStringLiteral("key"), key},
                               {QStringLiteral("id"), id},
                               {QStringLiteral("icon"), icon.isEmpty() ? QStringLiteral("📘") : icon},
                               {QStringLiteral("title"), text(topic, "title")},
                               {QStringLiteral("summary"), text(topic, "summary")},
                               {QStringLiteral("purpose"), text(topic, "purpose")},
                               {QStringLiteral("steps"), texts(topic, "steps")},
                               {QStringLiteral("flow"), texts(topic, "flow")},
                               {QStringLiteral("tips"), texts(topic, "tips")},
                               {QStringLiteral("expanded"), m_expanded.value(key, opened)}};
        (opened ? first : rest).append(view);
    }
    return first + rest;
}

void VonuHelpPageController::toggle(const QString& key)
{
    // Recomputes the same default that shown uses, so the first toggle of any key flips what the
    // view shows.
    const bool opened = m_opened && key == QStringLiteral("help-") + *m_opened + QStringLiteral("-true");
    m_expanded.insert(key, !m_expanded.value(key, opened));
    Q_EMIT shownChanged();
}

void VonuHelpPageController::openSource(const QString& id)
{
    // Clears the search so that it does not hide the topic being opened.
    m_opened = id;
    m_search.clear();
    Q_EMIT searchChanged();
    Q_EMIT shownChanged();
}

QCoro::Task<> VonuHelpPageController::runLoad()
{
    if (!m_help)
        co_return;
    setTopics(m_help->saved());
    QPointer<VonuHelpPageController> self(this);
    const auto topics = co_await m_help->refresh();
    if (!self)
        co_return;
    if (topics)
        setTopics(*topics);
    // offlineChanged fires only when the state actually flips.
    if (m_offline != !topics) {
        m_offline = !topics;
        Q_EMIT offlineChanged();
    }
}

// The question goes to the top of the list unanswered and the input is cleared before the request.
// Sends are refused while asking, so index 0 is still the pending question when answer fills it.
QCoro::Task<> VonuHelpPageController::runSendQuestion()
{
    const QString question = m_question.trimmed();
    if (question.isEmpty() || m_asking || !m_help)
        co_return;
    m_questions.prepend(QVariantMap{{QStringLiteral("question"), question},
                                    {QStringLiteral("answered"), false},
                                    {QStringLiteral("answer"), QString()},
                                    {QStringLiteral("sources"), QVariantList()}});
    Q_EMIT questionsChanged();
    setAsking(true);
    setQuestion(QString());
    const QJsonObject body{{QStringLiteral("app"), QStringLiteral("lumbrel")},
                           {QStringLiteral("question"), question},
                           {QStringLiteral("lang"), appLang()->code()}};
    QPointer<VonuHelpPageController> self(this);
    const auto reply = co_await m_help->post(QStringLiteral("ask"), body);
    if (!self)
        co_return;
    setAsking(false);
    answer(reply);
}

// No reply reads as no internet and status 429 as too many requests. Otherwise "**" marks are
// stripped from the answer, and only the id and title of object sources are kept.
void VonuHelpPageController::answer(const std::optional<QJsonObject>& reply)
{
    QVariantMap chat = m_questions.value(0).toMap();
    QVariantList sources;
    QString said;
    if (!reply) {
        said = rt(noInternet);
    } else if (reply->value(QLatin1String("_status")).toInt() == 429) {
        said = rt(tooMany);
    } else {
        said = vonuText(reply->value(QLatin1String("answer"))).remove(QStringLiteral("**"));
        for (const QJsonValue& source : reply->value(QLatin1String("sources")).toArray())
            if (source.isObject()) {
                const QJsonObject object = source.toObject();
                sources.append(QVariantMap{{QStringLiteral("id"), text(object, "id")},
                                           {QStringLiteral("title"), text(object, "title")}});
            }
    }
    chat.insert(QStringLiteral("answered"), true);
    chat.insert(QStringLiteral("answer"), said);
    chat.insert(QStringLiteral("sources"), sources);
    m_questions.replace(0, chat);
    Q_EMIT questionsChanged();
}

// A dismissed sheet or a result that is not a map ends silently. Contact and message are required,
// but name may be empty. Success needs "ok" to be exactly true and shows the ticket id. A 429
// reply and every other outcome each get their own message.
QCoro::Task<> VonuHelpPageController::runContact()
{
    if (!m_help || !m_help->navigator())
        co_return;
    QPointer<VonuHelpPageController> self(this);
    QPointer<Navigator> navigator = m_help->navigator();
    const QVariant result = co_await navigator->openSheet(page("VonuHelpContactDialog.qml"));
    // The form comes from the view as a script object.
    const QVariant answer = result.metaType() == QMetaType::fromType<QJSValue>()
        ? result.value<QJSValue>().toVariant() : result;
    if (!self || !navigator || !m_help || answer.typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap form = answer.toMap();
    const QString name = form.value(QStringLiteral("name")).toString().trimmed();
    const QString contact = form.value(QStringLiteral("contact")).toString().trimmed();
    const QString message = form.value(QStringLiteral("message")).toString().trimmed();
    if (contact.isEmpty() || message.isEmpty()) {
        navigator->showMessage(rt(QStringLiteral("Please write your message and a phone number or email.")));
        co_return;
    }
    const QJsonObject body{{QStringLiteral("app"), QStringLiteral("lumbrel")},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("contact"), contact},
                           {QStringLiteral("message"), message}};
    const auto reply = co_await m_help->post(QStringLiteral("ticket"), body);
    if (!self || !navigator)
        co_return;
    if (reply && reply->value(QLatin1String("ok")) == QJsonValue(true))
        navigator->showMessage(rt(QStringLiteral("Thank you — we will reply on your phone or email. Ticket no."))
                               + QLatin1Char(' ') + vonuText(reply->value(QLatin1String("ticket_id"))));
    else if (reply && reply->value(QLatin1String("_status")).toInt() == 429)
        navigator->showMessage(rt(tooMany));
    else
        navigator->showMessage(rt(notSent));
}
