/*
 * Keeps the signed-in state: the token in the secret store, the user name in the key-value store,
 * and the token on Api for requests. init restores both, moving a token still kept in the
 * key-value store into the secret store, and checks the name with the server. login and verifyMfa
 * go through signInStep, which hands back either an MFA token or the grant to accept. clear
 * forgets everything locally; logout tells the server first.
 */
#include "session.h"
#include "api/json.h"

namespace {

const QString couldNotReach = QStringLiteral("Could not reach the server. Check your internet connection.");

// The "user" → "username" text of a grant or identity reply; throws when absent.
QString usernameOf(const QCborMap& reply)
{
    const auto name = reply.value(QLatin1String("user")).toMap().value(QLatin1String("username"));
    // A missing user map, a name that is not text and an empty name all throw here.
    if (!name.isString() || name.toString().isEmpty())
        throw std::runtime_error("reply without user name");
    return name.toString();
}

} // namespace

Session::Session(Api* api, std::shared_ptr<KeyValueStore> store, std::unique_ptr<SecretStore> secrets,
                 QObject* parent)
    : QObject(parent), m_api(api), m_store(std::move(store)), m_secrets(std::move(secrets))
{
}

Session::~Session() = default;

QCoro::Task<> Session::init()
{
    try {
        auto token = co_await m_secrets->read();
        if (!token) {
            // Moves a token left in the key-value store into the secret store; it is removed from
            // the file only after the write succeeds, since a throwing write skips the removal.
            if (auto plain = m_store->text(QLatin1String(tokenKey))) {
                co_await m_secrets->write(*plain);
                m_store->remove(QLatin1String(tokenKey));
                token = plain;
            }
        }
        m_api->setToken(token);
        m_username = m_store->text(QLatin1String(userKey));
        if (m_username) {
            bool expiredToken = false;
            try {
                m_username = usernameOf(co_await m_api->get(QStringLiteral("/api/v1/auth/me")));
            } catch (const ApiException& e) {
                // Only a 401 counts as an expired token; other API errors keep the stored name.
                expiredToken = e.status == 401;
            } catch (...) {
                // Offline or an odd reply: stay signed in; a later 401 signs out.
            }
            if (expiredToken)
                co_await clear();
        }
    } catch (const StoreError&) {
    }
    m_ready = true;
    Q_EMIT changed();
}

QCoro::Task<LoginResult> Session::signInStep(QString path, QJsonObject body, bool mayAskForCode)
{
    try {
        const auto reply = co_await m_api->postJson(path, body);
        // With mayAskForCode false, as in verifyMfa, an mfa_required reply is taken as a grant.
        if (mayAskForCode && json::isTrue(reply.value(QLatin1String("mfa_required")))) {
            const auto mfaToken = reply.value(QLatin1String("mfa_token"));
            if (!mfaToken.isString())
                co_return LoginResult{false, couldNotReach, std::nullopt};
            co_return LoginResult{false, std::nullopt, mfaToken.toString()};
        }
        co_await accept(reply);
        co_return LoginResult{true, std::nullopt, std::nullopt};
    } catch (const ApiException& e) {
        // Server errors show their own message; anything else, including a grant without a user
        // name, shows couldNotReach.
        co_return LoginResult{false, e.message, std::nullopt};
    } catch (...) {
        co_return LoginResult{false, couldNotReach, std::nullopt};
    }
}

QCoro::Task<LoginResult> Session::login(QString username, QString password)
{
    return signInStep(QStringLiteral("/api/v1/auth/login"),
                      QJsonObject{{QStringLiteral("username"), username.trimmed()},
                                  {QStringLiteral("password"), password}},
                      true);
}

QCoro::Task<LoginResult> Session::verifyMfa(QString mfaToken, QString code)
{
    return signInStep(QStringLiteral("/api/v1/auth/mfa"),
                      QJsonObject{{QStringLiteral("mfa_token"), mfaToken},
                                  {QStringLiteral("code"), code.trimmed()}},
                      false);
}

QCoro::Task<> Session::accept(QCborMap grant)
{
    const auto token = grant.value(QLatin1String("token"));
    const std::optional<QString> newToken =
        token.isString() ? std::optional<QString>(token.toString()) : std::nullopt;
    m_api->setToken(newToken);
    const auto cookie = grant.value(QLatin1String("cookie"));
    if (cookie.isString())
        m_api->setCookieName(cookie.toString());
    m_username = usernameOf(grant);

    // Storage failures are swallowed: the session stays signed in for this run but may not be
    // remembered at the next start.
    try {
        if (newToken)
            co_await m_secrets->write(*newToken);
    } catch (const StoreError&) {
    }
    try {
        m_store->setValue(QLatin1String(userKey), *m_username);
    } catch (const StoreError&) {
    }
    Q_EMIT changed();
}

QCoro::Task<> Session::clear()
{
    m_api->setToken(std::nullopt);
    m_username.reset();
    // Local state is dropped before the stores are touched, so a failing store cannot leave the
    // session signed in.
    try {
        co_await m_secrets->remove();
    } catch (const StoreError&) {
    }
    try {
        m_store->remove(QLatin1String(userKey));
        m_store->remove(QLatin1String(tokenKey));
    } catch (const StoreError&) {
    }
    Q_EMIT changed();
}

QCoro::Task<> Session::logout()
{
    try {
        co_await m_api->postJson(QStringLiteral("/api/v1/auth/logout"), QJsonObject{});
    } catch (...) {
        // Signing out never depends on the server.
    }
    co_await clear();
}

void Session::expired()
{
    // Only a signed-in session is cleared, so an expiry while signed out emits nothing.
    if (m_username)
        clear();
}

void Session::signOut()
{
    logout();
}
