#pragma once

#include "store/session.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The sign-in screen's state: the password step, then the code step when the
// account asks for it.
class LoginScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Session* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY obscureChanged)
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY codeStepChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    using QObject::QObject;

    Session* session() const { return m_session; }
    void setSession(Session* session);
    bool busy() const { return m_busy; }
    bool obscure() const { return m_obscure; }
    void setObscure(bool obscure);
    bool codeStep() const { return m_mfaToken.has_value(); }
    QString error() const { return m_error; }

    // Runs the current step with the fields as they stand.
    Q_INVOKABLE void submit(const QString& username, const QString& password, const QString& code);
    QCoro::Task<> runSubmit(QString username, QString password, QString code);
    // Opens the server's password reset page in the browser.
    Q_INVOKABLE void openPasswordReset();

Q_SIGNALS:
    void sessionChanged();
    void busyChanged();
    void obscureChanged();
    void codeStepChanged();
    void errorChanged();
    void signedIn();

private:
    void setBusy(bool busy);
    void setError(const QString& error);

    QPointer<Session> m_session;
    bool m_busy = false;
    bool m_obscure = true;
    std::optional<QString> m_mfaToken;
    QString m_error;
};
