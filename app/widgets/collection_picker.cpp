/*
 * Files a post into a collection through a chain of awaited sheets. askCollectionName opens the
 * naming dialog and returns its trimmed text. showCollectionPicker loads the member's collections,
 * opens the picker sheet with them, and on "new" creates a collection named through
 * askCollectionName before filing the post. Every await can outlive the objects it was given, so
 * the QPointers are checked again after each one before they are used.
 */
#include "collection_picker.h"
#include "i18n/i18n.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"

QCoro::Task<std::optional<QString>> askCollectionName(QPointer<Navigator> navigator)
{
    if (!navigator)
        co_return std::nullopt;
    const QVariant typed = co_await navigator->openSheet(pageUrl(QLatin1StringView("CollectionNameDialog.qml")));
    // A dismissed dialog answers something other than a string, such as an invalid QVariant, and
    // that counts as cancelled.
    if (typed.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return typed.toString().trimmed();
}

QCoro::Task<bool> showCollectionPicker(QPointer<QObject> place, QPointer<LumbrelService> service, QPointer<Session> session,
                                       QPointer<Navigator> navigator, PostCard post, std::optional<qint64> current)
{
    if (!place || !service || !navigator)
        co_return false;
    const Nav nav(session, navigator);
    const auto report = [&nav, &place](std::exception_ptr failure) { nav.showApiError(place, failure); };
    // When this is empty the picker ends with false at once, before any sheet opens.
    const auto known = co_await guarded(place, service->saved(QStringLiteral("none")), report);
    if (!known || !navigator)
        co_return false;
    const QVariantMap properties{{QStringLiteral("collections"), known->collectionList()},
                                 {QStringLiteral("current"), current ? QVariant(*current) : QVariant()}};
    const QVariant answer = co_await navigator->openSheet(pageUrl(QLatin1StringView("CollectionSheet.qml")), properties);
    if (!answer.isValid() || !place || !service)
        co_return false;

    std::optional<qint64> target;
    // The sheet answers "new", "none" or a collection id. "none" leaves target empty, which files
    // the post under no collection.
    if (answer == QVariant(QStringLiteral("new"))) {
        const std::optional<QString> name = co_await askCollectionName(navigator);
        if (!name || name->isEmpty() || !place || !service)
            co_return false;
        const auto made = co_await guarded(place, service->createCollection(*name), report);
        if (!made)
            co_return false;
        target = made->id;
    } else if (answer != QVariant(QStringLiteral("none"))) {
        bool number = false;
        // For example, "42" gives 42. An answer that is no number ends here rather than filing the
        // post under 0.
        target = answer.toLongLong(&number);
        if (!number)
            co_return false;
    }
    if (!service)
        co_return false;
    const auto filed = co_await guarded(place, service->setCollection(post, target), report);
    if (!filed)
        co_return false;
    if (navigator)
        navigator->showMessage(t(QStringLiteral("Saved")));
    co_return true;
}
