/*
 * Shows ConfirmDialog with the given texts and awaits its answer; only a boolean true counts as
 * yes, so dismissing or any other value gives false.
 */
#include "confirm.h"
#include "navigator.h"

QCoro::Task<bool> confirm(Navigator* navigator, QString title, QString text, QString confirmText)
{
    if (!navigator)
        co_return false;
    const QVariantMap properties{{QStringLiteral("title"), title},
                                 {QStringLiteral("text"), text},
                                 {QStringLiteral("confirmText"), confirmText}};
    const QVariant answer = co_await navigator->openSheet(pageUrl(QLatin1StringView("ConfirmDialog.qml")), properties);
    co_return answer == QVariant(true);
}
