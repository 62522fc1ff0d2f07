#pragma once

#include "api/api.h"
#include "store/key_value_store.h"
#include "store/secret_store.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

struct LoginResult {
    bool ok = false;
    std::optional<QString> error;
    std::optional<QString> mfaToken;
};

// Who is signed in: restores the stored sign-in, signs in (with the second
// step when the account asks for it), signs out and forgets an expired
// sign-in. Notifies through changed() exactly when its state settles.
class Session : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The session is owned by the application root")
    Q_PROPERTY(Api* api READ api CONSTANT)
    Q_PROPERTY(QString username READ usernameText NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)

public:
    static constexpr auto tokenKey = "lumbrel_session_token";
    static constexpr auto userKey = "lumbrel_session_user";

    Session(Api* api, std::shared_ptr<KeyValueStore> store, std::unique_ptr<SecretStore> secrets,
            QObject* parent = nullptr);
    ~Session() override;

    Api* api() const { return m_api; }
    std::optional<QString> username() const { return m_username; }
    QString usernameText() const { return m_username.value_or(QString()); }
    bool signedIn() const { return m_username.has_value(); }
    bool ready() const { return m_ready; }

    QCoro::Task<> init();
    QCoro::Task<LoginResult> login(QString username, QString password);
    QCoro::Task<LoginResult> verifyMfa(QString mfaToken, QString code);
    QCoro::Task<> logout();
    void expired();

    // For views: starts logout without waiting for it.
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> accept(QCborMap grant);
    QCoro::Task<> clear();
    QCoro::Task<LoginResult> signInStep(QString path, QJsonObject body, bool mayAskForCode);

    Api* m_api;
    std::shared_ptr<KeyValueStore> m_store;
    std::unique_ptr<SecretStore> m_secrets;
    std::optional<QString> m_username;
    bool m_ready = false;
};
