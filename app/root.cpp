/*
 * Holds one of each long-lived service, each created by its getter on first use and parented to
 * the root. The root itself is stored on the QML engine as a dynamic property, so forEngine and
 * the QML singleton factory hand out the same instance. Getters build their dependencies by
 * calling other getters: session needs api and store, registry first builds a VonuContent, and
 * updates and help get the navigator made in the constructor. configure must come before
 * session(), which moves the secret store into the session.
 */
#include "root.h"
#include "server_origin.h"
#include "i18n/i18n.h"
#include "link/vonu_content.h"

#include <QQmlEngine>
#include <QWindow>
#include <algorithm>

// The navigator is made at once rather than on first use, which suits its CONSTANT property and
// the plain getter.
LumbrelRoot::LumbrelRoot(QObject* parent) : QObject(parent), m_navigator(new Navigator(this))
{
    connect(appLang(), &AppLang::changed, this, &LumbrelRoot::langChanged);
}

LumbrelRoot::~LumbrelRoot() = default;

LumbrelRoot* LumbrelRoot::forEngine(QQmlEngine* engine)
{
    // The property is null before the first call for this engine.
    auto* root = engine->property(engineProperty).value<LumbrelRoot*>();
    if (!root) {
        root = new LumbrelRoot(engine);
        // The engine's parentship ends it; QML must not collect it.
        QJSEngine::setObjectOwnership(root, QJSEngine::CppOwnership);
        engine->setProperty(engineProperty, QVariant::fromValue(root));
    }
    return root;
}

LumbrelRoot* LumbrelRoot::create(QQmlEngine* engine, QJSEngine*)
{
    return forEngine(engine);
}

void LumbrelRoot::configure(std::shared_ptr<KeyValueStore> store, std::unique_ptr<SecretStore> secrets)
{
    // Checked in debug builds only, because session() moves m_secrets away and a later store would
    // go unused.
    Q_ASSERT(!m_session);
    m_store = std::move(store);
    m_secrets = std::move(secrets);
}

std::shared_ptr<KeyValueStore> LumbrelRoot::store()
{
    // A default store is made when configure gave none. It is shared with the session and the Vonu
    // services.
    if (!m_store)
        m_store = std::make_shared<KeyValueStore>();
    return m_store;
}

Api* LumbrelRoot::api()
{
    if (!m_api)
        m_api = new Api(serverOrigin(), this);
    return m_api;
}

Session* LumbrelRoot::session()
{
    if (!m_session) {
        // The default secret storage is the system keychain, under the app name and the session's
        // token key.
        if (!m_secrets)
            m_secrets = std::make_unique<KeychainSecretStore>(QStringLiteral("Lumbrel"),
                                                              QLatin1String(Session::tokenKey));
        // After the move m_secrets is null; the session owns the secret storage.
        m_session = new Session(api(), store(), std::move(m_secrets), this);
    }
    return m_session;
}

LumbrelService* LumbrelRoot::service()
{
    if (!m_service)
        m_service = new LumbrelService(api(), this);
    return m_service;
}

VonuRegistry* LumbrelRoot::registry()
{
    if (!m_registry) {
        auto* content = new VonuContent(api()->origin(), store(), VonuContent::defaultFolder(), this);
        m_registry = new VonuRegistry(api()->origin(), store(), content, this);
    }
    return m_registry;
}

VonuUpdates* LumbrelRoot::updates()
{
    if (!m_updates)
        m_updates = new VonuUpdates(registry(), store(), m_navigator, this);
    return m_updates;
}

VonuPlaces* LumbrelRoot::places()
{
    // The host's plug-ins are published on the engine, this root's parent.
    if (!m_places)
        m_places = new VonuPlaces(api()->origin(), store(), parent(), this);
    return m_places;
}

VonuHelp* LumbrelRoot::help()
{
    if (!m_help)
        m_help = new VonuHelp(api()->origin(), store(), m_navigator, parent(), this);
    return m_help;
}

QString LumbrelRoot::lang() const
{
    return appLang()->code();
}

QStringList LumbrelRoot::languages() const
{
    return AppLang::codes();
}

QString LumbrelRoot::nativeName(const QString& code) const
{
    return AppLang::nativeName(code);
}

QString LumbrelRoot::shortLabel(const QString& code) const
{
    return AppLang::shortLabel(code);
}

void LumbrelRoot::setLang(const QString& code)
{
    ::setLang(*store(), code);
}

namespace {
const QString homeTabKey = QStringLiteral("home.tab");
}

int LumbrelRoot::homeTab()
{
    // The optional stays empty until the first read. Any store error leaves the tab at 0.
    if (!m_homeTab) {
        m_homeTab = 0;
        try {
            // A stored value is clamped to 0..3, so 7 gives 3 and -1 gives 0.
            if (const auto stored = store()->value(homeTabKey))
                m_homeTab = std::clamp(stored->toInt(), 0, 3);
        } catch (const StoreError&) {
        }
    }
    return *m_homeTab;
}

void LumbrelRoot::setHomeTab(int tab)
{
    // Calling homeTab() loads the stored value first, so an unchanged tab neither writes nor
    // signals.
    if (tab == homeTab())
        return;
    m_homeTab = tab;
    try {
        store()->setValue(homeTabKey, tab);
    } catch (const StoreError&) {
        // The next start opens on the feed; nothing worth telling.
    }
    Q_EMIT homeTabChanged();
}

void LumbrelRoot::start()
{
    // Later calls return here, so session init runs once.
    if (m_started)
        return;
    m_started = true;
    session()->init();
}

void LumbrelRoot::endsWith(QWindow* window)
{
    // Both hosts destroy the window when the member closes it, before the
    // engine that holds this root.
    connect(window, &QObject::destroyed, this, [this] {
        // m_updates exists only if updates() was ever called. The root is the connection's
        // context, so the lambda is dropped if the root goes first.
        if (m_updates)
            m_updates->exitRequested();
    });
}
