/*
 * Drives the apps page: load merges the stored shared details with the host's own, records the
 * installed apps, then starts an update check, and the getters turn that state into lists of maps
 * for the view. The registry, updates and navigator pointers are set from outside before start,
 * which follows catalogue changes and runs load. Each coroutine rechecks a QPointer to itself
 * after every await, since the page can be destroyed while a request runs. m_installed being set
 * marks the first load as done, and m_checking, m_connecting and m_updating mark work in progress.
 */
#include "vonu_apps_page.h"

#include "i18n/i18n.h"
#include "link/vonu_link.h"
#include "link/vonu_link_text.h"
#include "link/vonu_registry.h"
#include "navigator.h"

#include <QGuiApplication>
#include <QVariantMap>

// A function-local static, so the one slot exists before first use. The default gives an empty
// map, so unless a host assigns another source only the stored profile fills the details.
std::function<QMap<QString, QString>()>& vonuProfileOf()
{
    static std::function<QMap<QString, QString>()> source = [] { return QMap<QString, QString>(); };
    return source;
}

VonuAppsPageController::VonuAppsPageController(QObject* parent) : QObject(parent)
{
    // Texts are translated as they are read: a new language redraws them all.
    connect(appLang(), &AppLang::changed, this, &VonuAppsPageController::changed);
    // Sections and the self emoji carry translated or catalogue text tied to catalogueChanged, so
    // a language change raises that signal as well as changed.
    connect(appLang(), &AppLang::changed, this, &VonuAppsPageController::catalogueChanged);
    // Back in the foreground: the member may have updated meanwhile.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Skipped before the first load ends, since load starts its own check, and while a check
        // is already running.
        if (state == Qt::ApplicationActive && loaded() && !m_checking)
            checkUpdates();
    });
}

void VonuAppsPageController::start()
{
    // UniqueConnection keeps a repeated start from connecting the same signal twice; with no
    // registry set yet, catalogue changes are not followed.
    if (m_registry)
        connect(m_registry, &VonuRegistry::versionChanged, this, &VonuAppsPageController::catalogueChanged,
                Qt::UniqueConnection);
    load();
}

// The installed set is awaited first, and assigning it is what makes loaded() true. Non-blank host
// values override stored ones with the same key: stored phone "1" plus a host phone of "  " keeps
// "1". The update check is started without being awaited.
QCoro::Task<> VonuAppsPageController::load()
{
    QPointer<VonuAppsPageController> self(this);
    const auto installed = co_await installedVonuApps(m_registry);
    if (!self)
        co_return;
    m_details = loadVonuProfile();
    const auto own = vonuProfileOf()();
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        if (!it.value().trimmed().isEmpty())
            m_details.insert(it.key(), it.value());
    m_installed = installed;
    Q_EMIT changed();
    runCheckUpdates();
}

void VonuAppsPageController::checkUpdates()
{
    runCheckUpdates();
}

// With no updates object nothing happens and checking stays false. The self check, the other-app
// check and a fresh installed set are held in locals and committed together after the count is
// pushed, so changed fires once with all three in place.
QCoro::Task<> VonuAppsPageController::runCheckUpdates()
{
    if (!m_updates)
        co_return;
    QPointer<VonuAppsPageController> self(this);
    QPointer<VonuUpdates> updates = m_updates;
    m_checking = true;
    Q_EMIT changed();
    const auto selfUpdate = co_await updates->vonuSelfUpdate(true);
    if (!self || !updates)
        co_return;
    const auto others = co_await updates->vonuOtherUpdates();
    if (!self || !updates)
        co_return;
    const auto installed = co_await installedVonuApps(m_registry);
    if (!self || !updates)
        co_return;
    updates->setCount(vonuUpdateCount(selfUpdate, others));
    m_selfUpdate = selfUpdate;
    m_otherUpdates = others;
    m_installed = installed;
    m_checking = false;
    Q_EMIT changed();
}

void VonuAppsPageController::updateSelf()
{
    runUpdateSelf();
}

// Returns whether the update started; false when it is refused.
QCoro::Task<bool> VonuAppsPageController::runUpdateSelf()
{
    // One download at a time, however often the button is pressed.
    if (!m_updates || !m_selfUpdate || m_updating)
        co_return false;
    QPointer<VonuAppsPageController> self(this);
    m_updating = true;
    auto updating = m_updates->runVonuUpdate(this, *m_selfUpdate);
    const bool started = co_await std::move(updating);
    // The flag stays set for the whole await and is cleared only if the controller still exists.
    if (self)
        m_updating = false;
    co_return started;
}

void VonuAppsPageController::connectApps()
{
    if (canConnect())
        runConnect();
}

// There is no await here, so shareVonuProfile runs inside this call between the two changed
// signals. Its result counts the other apps reached: below one gives the no-app message.
QCoro::Task<> VonuAppsPageController::runConnect()
{
    if (!m_registry)
        co_return;
    m_connecting = true;
    Q_EMIT changed();
    const int others = shareVonuProfile(*m_registry, m_details);
    m_connecting = false;
    Q_EMIT changed();
    say(others < 1 ? QStringLiteral("No other QUOVAN app to connect yet.")
                   : QStringLiteral("Connected — your other QUOVAN apps now have these details."));
}

// No registry, an unknown id and a failed launch all give the same message; the registry's origin
// is passed along for the launch.
void VonuAppsPageController::open(const QString& id)
{
    const auto app = m_registry ? m_registry->vonuAppById(id) : std::nullopt;
    if (!app || !openVonuApp(this, *app, m_registry->origin()))
        say(QStringLiteral("Could not open it."));
}

// Callers pass untranslated text, which is translated here; the message is dropped when no
// navigator is set.
void VonuAppsPageController::say(const QString& text)
{
    if (m_navigator)
        m_navigator->showMessage(rt(text));
}

// Chip order follows vonuDetailFields, not the map. Empty values make no chip, so canConnect is
// false when no field has a value. For example, label "Phone" with value "555" gives the text
// "Phone: 555".
QVariantList VonuAppsPageController::chips() const
{
    QVariantList chips;
    for (const auto& [key, label] : vonuDetailFields()) {
        const QString value = m_details.value(key);
        if (!value.isEmpty())
            chips.append(QVariantMap{{QStringLiteral("key"), key},
                                     {QStringLiteral("text"), rt(label) + QStringLiteral(": ") + value}});
    }
    return chips;
}

QString VonuAppsPageController::selfEmoji() const
{
    const auto self = m_registry ? m_registry->vonuAppById(QLatin1String(vonuSelfId)) : std::nullopt;
    return self ? self->emoji : QString();
}

QString VonuAppsPageController::selfStatus() const
{
    return m_selfUpdate ? rt(QStringLiteral("Released")) + QLatin1Char(' ') + m_selfUpdate->released()
                        : rt(QStringLiteral("Up to date"));
}

// Updates flagged install are left out, and the rows are rebuilt on every read.
QVariantList VonuAppsPageController::otherUpdates() const
{
    QVariantList rows;
    for (const auto& update : m_otherUpdates)
        if (!update.install)
            rows.append(QVariantMap{{QStringLiteral("emoji"), update.app.emoji},
                                    {QStringLiteral("name"), update.app.name},
                                    {QStringLiteral("status"), rt(QStringLiteral("Released")) + QLatin1Char(' ')
                                                                   + update.released()}});
    return rows;
}

bool VonuAppsPageController::allUpToDate() const
{
    // Goes through otherUpdates, so entries flagged install do not count against being up to date.
    return !m_checking && !m_selfUpdate && otherUpdates().isEmpty();
}

QVariantList VonuAppsPageController::sections() const
{
    if (!m_registry)
        return {};
    // This app is removed from its own page before grouping; count is the number of tiles in the
    // section.
    QList<VonuApp> siblings = m_registry->vonuApps();
    siblings.removeIf([](const VonuApp& app) { return app.id == QLatin1String(vonuSelfId); });
    QVariantList sections;
    for (const auto& [section, apps] : vonuBySection(siblings)) {
        QVariantList tiles;
        for (const auto& app : apps)
            tiles.append(QVariantMap{{QStringLiteral("id"), app.id},
                                     {QStringLiteral("emoji"), app.emoji},
                                     {QStringLiteral("name"), app.name},
                                     {QStringLiteral("about"), vonuAbout(app)}});
        sections.append(QVariantMap{{QStringLiteral("id"), section.id},
                                    {QStringLiteral("emoji"), section.emoji},
                                    {QStringLiteral("title"), rt(section.title)},
                                    {QStringLiteral("blurb"), rt(section.blurb)},
                                    {QStringLiteral("count"), apps.size()},
                                    {QStringLiteral("apps"), tiles}});
    }
    return sections;
}
