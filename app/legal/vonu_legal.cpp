/*
 * Drives the legal flow against the server's /legal/api endpoints: fetching the member's status,
 * deciding whether rules must be accepted, and opening the rules screen or the report sheet
 * through the navigator. Both free coroutines re-check their QPointer arguments after each await,
 * because those objects can be destroyed while a request or screen is pending. The two controllers
 * are filled by QML through required properties and then post an acceptance or a report. Each sets
 * a busy flag, clears the error and emits changed before posting, and on failure stores a message
 * from failureText and clears the flag.
 */
#include "vonu_legal.h"
#include "i18n/i18n.h"
#include "navigator.h"
#include "widgets/open_external.h"
#include "utils/guarded.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Kept in English so it can be shown through t; it is also the fallback for failures that carry no
// server message.
const QString tryAgain = QStringLiteral("Something went wrong — try again.");

// Unlike the catalogue's version, null and missing values give an empty string here.
QString textOf(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return v.toVariant().toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

// Anything but a literal true counts as still needed, so a missing set or a missing accepted flag
// asks for acceptance. For example, {"platform":{"accepted":true}} with no social member makes
// only social needed.
bool needed(const QJsonObject& status, const char* set)
{
    return status.value(QLatin1String(set)).toObject().value(QLatin1String("accepted")) != QJsonValue(true);
}

// Only an ApiException carries a message worth showing; any other failure becomes the generic
// text.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.message;
    } catch (...) {
        return tryAgain;
    }
}

} // namespace

QCoro::Task<QJsonObject> legalStatus(Api* api)
{
    // Arguments are built first: g++ 12 rejects braced lists inside co_await.
    const Query query{{QStringLiteral("lang"), appLang()->code()}};
    // The screens read texts and booleans only, so the JSON form loses nothing.
    const QCborMap status = co_await api->get(QStringLiteral("/legal/api/status"), query);
    co_return status.toJsonObject();
}

bool isRulesError(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.code == QLatin1String("accept_rules");
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> ensureRules(QPointer<QObject> place, QPointer<Api> api, QPointer<Navigator> navigator)
{
    QJsonObject status;
    try {
        // A status that cannot be fetched lets the caller go on rather than holding it behind the
        // rules screen.
        status = co_await legalStatus(api);
    } catch (...) {
        co_return true;
    }
    const bool platform = needed(status, "platform");
    const bool social = needed(status, "social");
    if (!platform && !social)
        co_return true;
    // Checked only after the await, since place, api or navigator may have been destroyed while
    // the status was loading.
    if (!place || !api || !navigator)
        co_return false;
    const QVariantMap properties{{QStringLiteral("api"), QVariant::fromValue(api.data())},
                                 {QStringLiteral("status"), status},
                                 {QStringLiteral("platformNeeded"), platform},
                                 {QStringLiteral("socialNeeded"), social}};
    const QVariant result = co_await navigator->push(QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/RulesScreen.qml")),
                                                     properties);
    // Only an explicit true from the screen counts as accepted; leaving it any other way yields
    // false.
    co_return result == QVariant(true);
}

QCoro::Task<> showReportSheet(QPointer<QObject> place, QPointer<Api> api, QPointer<Navigator> navigator, QString kind,
                              QString owner, qint64 targetId, QString src)
{
    QVariantList reasons;
    // Failures are swallowed here and leave reasons empty, which is answered below with a message.
    try {
        const auto status = co_await legalStatus(api);
        for (const auto& reason : status.value(QLatin1String("report_reasons")).toArray()) {
            const auto object = reason.toObject();
            // A reason lacking its key or label still appears, with an empty string for the
            // missing part.
            reasons.append(QVariantMap{{QStringLiteral("key"), textOf(object.value(QLatin1String("key")))},
                                       {QStringLiteral("label"), textOf(object.value(QLatin1String("label")))}});
        }
    } catch (...) {
    }
    if (!place || !api || !navigator)
        co_return;
    if (reasons.isEmpty()) {
        navigator->showMessage(t(tryAgain));
        co_return;
    }
    const QVariantMap properties{{QStringLiteral("api"), QVariant::fromValue(api.data())},
                                 {QStringLiteral("reasons"), reasons},
                                 {QStringLiteral("kind"), kind},
                                 {QStringLiteral("targetId"), targetId},
                                 {QStringLiteral("src"), src},
                                 {QStringLiteral("owner"), owner}};
    const QVariant result = co_await navigator->openSheet(QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/ReportSheet.qml")),
                                                          properties);
    // Checked again because place and navigator can vanish while the sheet is open.
    if (result == QVariant(true) && place && navigator)
        navigator->showMessage(t(QStringLiteral("Thank you. Your report was sent and will be reviewed.")));
}

void RulesScreenController::setStatus(const QJsonObject& status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT changed();
}

bool RulesScreenController::ready() const
{
    // With both sets needed, all three boxes must be ticked; with only social needed, just the
    // social box; with neither, ready is true at once.
    if (m_platformNeeded && !(m_platformTicked && m_privacyTicked))
        return false;
    if (m_socialNeeded)
        return m_socialTicked;
    return true;
}

QString RulesScreenController::title() const
{
    // The second title is shown whenever only the social set, or nothing, is needed.
    return m_platformNeeded ? QStringLiteral("Please read and accept our rules") : QStringLiteral("Before you post");
}

QString RulesScreenController::introduction() const
{
    if (!m_platformNeeded)
        return {};
    // The server's reason picks one of two specific introductions; any other or missing reason
    // gets the generic one.
    const QString reason = m_status.value(QLatin1String("platform")).toObject().value(QLatin1String("reason")).toString();
    if (reason == QLatin1String("changed"))
        return QStringLiteral("Our rules have been updated. Please read them and accept to continue.");
    if (reason == QLatin1String("reminder"))
        return QStringLiteral("Every three months we remind everyone of the platform's rules, as the law requires. "
                              "Please read and accept to continue.");
    return QStringLiteral("Before you continue, please read the rules that apply to everyone on this platform.");
}

// Each point goes through textOf, so non-string points show as JSON text and null ones as empty
// lines.
static QStringList pointsOf(const QJsonObject& status, const char* set)
{
    QStringList points;
    for (const auto& point : status.value(QLatin1String(set)).toObject().value(QLatin1String("points")).toArray())
        points.append(textOf(point));
    return points;
}

static QString textIn(const QJsonObject& status, const char* set, const char* key)
{
    return textOf(status.value(QLatin1String(set)).toObject().value(QLatin1String(key)));
}

QStringList RulesScreenController::platformPoints() const { return pointsOf(m_status, "platform"); }
QStringList RulesScreenController::socialPoints() const { return pointsOf(m_status, "social"); }
QString RulesScreenController::platformAcceptText() const { return textIn(m_status, "platform", "accept_text"); }
QString RulesScreenController::privacyText() const { return textIn(m_status, "platform", "privacy_text"); }
QString RulesScreenController::socialAcceptText() const { return textIn(m_status, "social", "accept_text"); }

void RulesScreenController::accept()
{
    runAccept();
}

QCoro::Task<> RulesScreenController::runAccept()
{
    // The saving flag stops a second tap from posting again while a request is in flight.
    if (!m_api || m_saving || !ready())
        co_return;
    m_saving = true;
    m_error.clear();
    Q_EMIT changed();
    const auto refused = [this](std::exception_ptr failure) {
        m_saving = false;
        m_error = failureText(failure);
        Q_EMIT changed();
    };
    // Both bodies carry the language in use at the time of the tap.
    const QJsonObject platform{{"kind", "platform"}, {"lang", appLang()->code()}};
    const QJsonObject social{{"kind", "social"}, {"lang", appLang()->code()}};
    // Platform is posted first, and its failure ends the run before any social acceptance is sent.
    if (m_platformNeeded) {
        const auto done = co_await guarded(this, m_api->postJson(QStringLiteral("/legal/api/accept"), platform), refused);
        // The api can vanish during the first post; this check keeps the second post from using
        // it.
        if (!done || !m_api)
            co_return;
    }
    if (m_socialNeeded) {
        const auto done = co_await guarded(this, m_api->postJson(QStringLiteral("/legal/api/accept"), social), refused);
        if (!done)
            co_return;
    }
    // Reached only when every needed post succeeded; accepted follows changed so listeners already
    // see saving cleared.
    m_saving = false;
    Q_EMIT changed();
    Q_EMIT accepted();
}

QUrl RulesScreenController::linkUrl(const QString& key) const
{
    const auto links = m_status.value(QLatin1String("links")).toObject();
    // A key missing from the server's links falls back to the guidelines path, and the target goes
    // through the api's abs only while the api is alive.
    const QString target = links.contains(key) ? textOf(links.value(key)) : QStringLiteral("/legal/guidelines");
    return externalLink(m_api ? m_api->abs(target) : target);
}

void RulesScreenController::open(const QString& key)
{
    openExternal(this, linkUrl(key).toString());
}

void ReportSheetController::send()
{
    runSend();
}

QCoro::Task<> ReportSheetController::runSend()
{
    if (!m_api || !canSend())
        co_return;
    m_sending = true;
    m_error.clear();
    Q_EMIT changed();
    // The note is trimmed before sending; the other fields go as QML set them.
    const QJsonObject report{{"kind", m_kind},         {"target_id", m_targetId},
                             {"src", m_src},           {"owner", m_owner},
                             {"reason", m_selectedKey}, {"note", m_note.trimmed()}};
    const auto reported = co_await guarded(this, m_api->postJson(QStringLiteral("/legal/api/report"), report),
                                           [this](std::exception_ptr failure) {
                                               m_sending = false;
                                               m_error = failureText(failure);
                                               Q_EMIT changed();
                                           });
    if (!reported)
        co_return;
    // sent is emitted only after a successful post, once changed has reported the cleared sending
    // flag.
    m_sending = false;
    Q_EMIT changed();
    Q_EMIT sent();
}
