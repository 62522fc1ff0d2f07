/*
 * Drives the saved-posts screen: it loads the saved page for the current filter into the posts
 * model and exposes the page's collections as chips. Picking a chip, creating or deleting a
 * collection, opening a post and moving a post each end in runLoad, so the counts and list come
 * again from the server. m_loadGeneration lets only the newest load's reply fill the screen.
 */
#include "saved_screen.h"
#include "i18n/i18n.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"
#include "widgets/collection_picker.h"
#include "widgets/confirm.h"

QVariantList SavedScreenController::collections() const
{
    // Empty until the first page has loaded.
    QVariantList chips;
    if (!m_page)
        return chips;
    for (const Collection& c : m_page->collections)
        chips.append(QVariantMap{{QStringLiteral("key"), QString::number(c.id)},
                                 {QStringLiteral("name"), c.name},
                                 {QStringLiteral("count"), c.count},
                                 {QStringLiteral("id"), c.id}});
    return chips;
}

void SavedScreenController::setFilter(const QString& filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
}

void SavedScreenController::setLoading(bool loading)
{
    // Emits only on a real change.
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void SavedScreenController::showError(std::exception_ptr failure)
{
    Nav(m_session, m_navigator).showApiError(this, failure);
}

void SavedScreenController::load()
{
    runLoad();
}

QCoro::Task<> SavedScreenController::runLoad()
{
    if (!m_service)
        co_return;
    // For example, picking two chips quickly gives generations 1 and 2; a late reply for 1 is
    // dropped, and only 2 clears loading.
    const int generation = ++m_loadGeneration;
    setLoading(true);
    const auto page = co_await guarded(this, m_service->saved(m_filter), [this, generation](std::exception_ptr failure) {
        if (generation != m_loadGeneration)
            return;
        setLoading(false);
        showError(failure);
    });
    if (!page || generation != m_loadGeneration)
        co_return;
    // The page and list are replaced together; one pageChanged covers loaded, total and
    // collections.
    m_page = page;
    m_posts.reset(page->items);
    Q_EMIT pageChanged();
    setLoading(false);
}

void SavedScreenController::pick(const QString& key)
{
    // The filter is set before loading, because runLoad reads m_filter.
    setFilter(key);
    load();
}

void SavedScreenController::newCollection()
{
    runNewCollection();
}

QCoro::Task<> SavedScreenController::runNewCollection()
{
    QPointer<SavedScreenController> self(this);
    const std::optional<QString> name = co_await askCollectionName(m_navigator);
    // A cancelled dialog or an empty name creates nothing.
    if (!self || !name || name->isEmpty() || !m_service)
        co_return;
    const auto made = co_await guarded(this, m_service->createCollection(*name), [this](std::exception_ptr failure) {
        showError(failure);
    });
    if (made)
        co_await runLoad();
}

void SavedScreenController::deleteCollection(qint64 id)
{
    runDeleteCollection(id);
}

QCoro::Task<> SavedScreenController::runDeleteCollection(qint64 id)
{
    if (!m_page)
        co_return;
    // An id not on the current page ends the action without a dialog.
    const auto found = std::find_if(m_page->collections.cbegin(), m_page->collections.cend(),
                                    [id](const Collection& c) { return c.id == id; });
    if (found == m_page->collections.cend())
        co_return;
    QPointer<SavedScreenController> self(this);
    const QString title = t(QStringLiteral("Delete collection")) + QStringLiteral(" “") + found->name + QStringLiteral("”?");
    const bool yes = co_await confirm(m_navigator, title, t(QStringLiteral("The posts stay in your saved posts.")),
                                      t(QStringLiteral("Delete")));
    if (!yes || !self || !m_service)
        co_return;
    const auto done = co_await guarded(this, m_service->deleteCollection(id), [this](std::exception_ptr failure) {
        showError(failure);
    });
    if (!done)
        co_return;
    // When the deleted collection is the active filter, the filter goes back to all, so the reload
    // does not ask for a collection that is gone.
    if (m_filter == QString::number(id))
        setFilter(QString());
    co_await runLoad();
}

void SavedScreenController::open(int index)
{
    runOpen(index);
}

QCoro::Task<> SavedScreenController::runOpen(int index)
{
    if (!m_session || !m_navigator || index < 0 || index >= m_posts.rowCount())
        co_return;
    QPointer<SavedScreenController> self(this);
    // The result is not used; the list reloads after any visit, since the post may have been
    // unsaved or filed elsewhere.
    co_await Nav(m_session, m_navigator).openPost(self.data(), m_posts.posts().at(index));
    if (self)
        co_await runLoad();
}

void SavedScreenController::move(int index)
{
    runMove(index);
}

QCoro::Task<> SavedScreenController::runMove(int index)
{
    // The index is checked against the page's items, which the model was reset from at the same
    // load.
    if (!m_page || index < 0 || index >= m_page->items.size())
        co_return;
    QPointer<SavedScreenController> self(this);
    const bool filed = co_await showCollectionPicker(this, m_service, m_session, m_navigator, m_page->items.at(index),
                                                     m_page->collectionIds.value(index));
    if (filed && self)
        co_await runLoad();
}
