#include "nav.h"
#include "i18n/i18n.h"
#include "legal/vonu_legal.h"
#include "navigator.h"
#include "store/session.h"

namespace {

// A free coroutine: a Nav is a small value that may be gone before the report ends.
QCoro::Task<> reportFailure(Session* session, Navigator* navigator, QPointer<QObject> place,
                            std::exception_ptr failure)
{
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        if (e.status == 401) {
            session->expired();
            co_return;
        }
        message = e.message;
    } catch (...) {
        message = QStringLiteral("Could not reach the server. Check your internet connection.");
    }
    if (isRulesError(failure)) {
        const bool accepted = co_await ensureRules(place, session->api(), navigator);
        if (accepted && place)
            navigator->showMessage(t(QStringLiteral("Thank you. Please try again.")));
        co_return;
    }
    if (place)
        navigator->showMessage(t(message));
}

} // namespace

QCoro::Task<> Nav::showApiError(QPointer<QObject> place, std::exception_ptr failure) const
{
    return reportFailure(m_session, m_navigator, std::move(place), std::move(failure));
}
