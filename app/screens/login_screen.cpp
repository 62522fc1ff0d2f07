/*
 * Drives the sign-in screen: `submit` hands the fields to `runSubmit`, which calls the Session's
 * `login` or, once a code token is held, `verifyMfa`. It turns the result into `signedIn`, a
 * switch to the code step, or an error text. The setters emit only when the value really changes.
 * `busy` turns away a second submit while one is awaited.
 */
#include "login_screen.h"
#include "widgets/open_external.h"

void LoginScreenController::setSession(Session* session)
{
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

void LoginScreenController::setObscure(bool obscure)
{
    if (m_obscure == obscure)
        return;
    m_obscure = obscure;
    Q_EMIT obscureChanged();
}

void LoginScreenController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void LoginScreenController::setError(const QString& error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void LoginScreenController::submit(const QString& username, const QString& password, const QString& code)
{
    // The task is not awaited here; `runSubmit` carries on by itself after `submit` returns.
    runSubmit(username, password, code);
}

QCoro::Task<> LoginScreenController::runSubmit(QString username, QString password, QString code)
{
    // A submit while one is under way, or with no session, is dropped without any message.
    if (m_busy || !m_session)
        co_return;
    setBusy(true);
    setError({});
    // Once the await has finished, `this` may already be destroyed; the QPointer is checked before
    // any member is touched again.
    QPointer<LoginScreenController> self(this);
    LoginResult result;
    // Kept out of a conditional expression: g++ 12 miscompiles co_await there.
    if (m_mfaToken)
        result = co_await m_session->verifyMfa(*m_mfaToken, code);
    else
        result = co_await m_session->login(username, password);
    if (!self)
        co_return;
    setBusy(false);
    if (result.ok) {
        Q_EMIT signedIn();
    } else if (result.mfaToken) {
        // Holding the token makes `codeStep` true, so the next submit sends the code field to
        // `verifyMfa` and ignores the password.
        m_mfaToken = result.mfaToken;
        Q_EMIT codeStepChanged();
    } else {
        // Kept in English: the view translates it, so a language switch re-renders it.
        setError(result.error.value_or(QStringLiteral("Sign-in failed.")));
    }
}

void LoginScreenController::openPasswordReset()
{
    // Without a session nothing opens; the session's api turns the path into a full address.
    if (m_session)
        openExternal(this, m_session->api()->abs(QStringLiteral("/account/reset")));
}
