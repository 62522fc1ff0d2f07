/*
 * Keeps the catalogue of suite apps for the process: a stored copy is applied first, a download
 * from the origin replaces it when it validates, and the built-in list answers until either
 * succeeds. ensureVonuRegistry and refreshVonuRegistry each share one running coroutine among
 * their callers through SharedTask members. The outcome of the last finished download is
 * remembered, so later unforced refreshes return at once. Every successful apply bumps the version
 * and emits versionChanged.
 */
#include "vonu_registry.h"

#include "api/json.h"
#include "link/vonu_content.h"
#include "link/vonu_http.h"
#include "store/key_value_store.h"

#include <QCborArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <stdexcept>

using namespace std::chrono_literals;

VonuRegistry::VonuRegistry(QString origin, std::shared_ptr<KeyValueStore> store, VonuContent* content,
                           QObject* parent)
    : QObject(parent), m_origin(std::move(origin)), m_store(std::move(store)), m_content(content),
      m_network(new QNetworkAccessManager(this))
{
}

QCoro::Task<> VonuRegistry::ensureVonuRegistry()
{
    if (!m_load)
        m_load.emplace(loadCached());
    // A copy of the shared task is awaited, so the wait does not depend on the member afterwards.
    const auto load = *m_load;
    co_await load.result();
}

QCoro::Task<bool> VonuRegistry::loadCached()
{
    try {
        if (const auto stored = m_store->text(QLatin1String(storeKey)))
            apply(stored->toUtf8());
    } catch (const StoreError&) {
        // An unreadable copy leaves the built-in list in use.
    }
    // Started without being awaited: the load completes once the stored copy is applied, while the
    // download and the content sync go on in the background.
    refreshVonuRegistry();
    if (m_content)
        m_content->refreshVonuContent();
    co_return true;
}

QCoro::Task<bool> VonuRegistry::refreshVonuRegistry(bool force)
{
    if (!force && m_lastRefresh)
        co_return *m_lastRefresh;
    // A forced call replaces the running download in m_refresh, and later callers join the new
    // one.
    if (force || !m_refresh)
        m_refresh.emplace(fetchAndRemember());
    const auto refresh = *m_refresh;
    co_return co_await refresh.result();
}

QCoro::Task<bool> VonuRegistry::fetchAndRemember()
{
    // The object may be destroyed while the download is awaited; the pointer then turns null and
    // no member is touched.
    QPointer<VonuRegistry> self(this);
    const bool applied = co_await fetch();
    // Whichever download ends last is the one remembered.
    if (self)
        m_lastRefresh = applied;
    co_return applied;
}

QCoro::Task<bool> VonuRegistry::fetch()
{
    QPointer<VonuRegistry> self(this);
    const QUrl url(m_origin + QStringLiteral("/static/vonu-apps.json?t=") + vonuMinuteStamp());
    const auto body = co_await vonuGet(m_network, url, 20s);
    // Only a body that applied is written to the store, so the stored copy is one that validated
    // when it was kept.
    if (!self || !body || !apply(*body))
        co_return false;
    try {
        m_store->setValue(QLatin1String(storeKey), QString::fromUtf8(*body));
    } catch (const StoreError&) {
        // The catalogue is in use this run; the next run starts from the old copy.
    }
    co_return true;
}

void VonuRegistry::setVonuApps(const QList<VonuApp>& apps)
{
    if (!apps.isEmpty())
        m_apps = apps;
}

QList<VonuApp> VonuRegistry::vonuApps() const
{
    // Until a catalogue is applied, every read falls back to the built-in list.
    return m_apps.value_or(vonuBuiltInApps());
}

std::optional<VonuApp> VonuRegistry::vonuAppById(const QString& id) const
{
    for (const auto& app : vonuApps())
        if (app.id == id)
            return app;
    return std::nullopt;
}

bool VonuRegistry::apply(const QByteArray& text)
{
    const auto document = json::parse(text);
    if (!document || !document->isMap())
        return false;
    const QCborValue list = document->toMap().value(QLatin1String("apps"));
    if (!list.isArray())
        return false;
    QList<VonuApp> apps;
    try {
        for (const auto& item : list.toArray()) {
            if (!item.isMap())
                return false;
            apps.append(VonuApp::fromJson(item.toMap()));
        }
    } catch (const std::invalid_argument&) {
        return false;
    }
    // Fewer than two apps refuses the whole text, just as an item that is not a map or that
    // VonuApp::fromJson throws on does.
    if (apps.size() < 2)
        return false;
    const auto self = std::find_if(apps.cbegin(), apps.cend(),
                                   [](const VonuApp& app) { return app.id == QLatin1String(vonuSelfId); });
    // A catalogue without this program's own entry gets the built-in one appended, when the
    // built-in list has it, so vonuAppById(vonuSelfId) keeps finding it.
    if (self == apps.cend())
        for (const auto& app : vonuBuiltInApps())
            if (app.id == QLatin1String(vonuSelfId))
                apps.append(app);
    setVonuApps(apps);
    ++m_version;
    Q_EMIT versionChanged();
    return true;
}
