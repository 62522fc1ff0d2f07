/*
 * Builds a test window that runs the application's QML module against a server origin, with a
 * key-value store, translations, the picture network factory and optional in-memory secrets wired
 * into the engine's root object. The constructor must run first. show or showSignedIn then loads a
 * QML file from the module's resources and waits until the window is active; showSignedIn first
 * registers canned server replies and a stored user so the home page comes up quietly. click, find
 * and setDark then drive the loaded view, polling with timeouts and answering false on failure.
 */
#include "app_harness.h"
#include "i18n/i18n.h"
#include "picture_cache.h"
#include "process_tuning.h"
#include "widgets/hud.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QtQml/qqmlextensionplugin.h>

// Pulls the statically linked QML plugin into the binary so its module can be imported.
Q_IMPORT_QML_PLUGIN(LumbrelPlugin)

AppHarness::AppHarness(FakeServer& server, Options options) : AppHarness(server.origin(), std::move(options)) {}

AppHarness::AppHarness(const QString& origin, Options options)
    : m_home(options.home), m_secrets(std::move(options.secrets))
{
    // The origin reaches the application through LUMBREL_SERVER, which the destructor removes
    // again.
    qputenv("LUMBREL_SERVER", origin.toUtf8());
    static bool prepared = false;
    // The style must be chosen before any engine loads QML controls, and one translator, owned by
    // qApp, serves every harness in the process.
    if (!prepared) {
        prepared = true;
        // As the application runs, so the benchmarks measure what it does.
        tuneProcessMemory();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QCoreApplication::installTranslator(new CatalogueTranslator(qApp));
    }
    QCoreApplication::setOrganizationName(QStringLiteral("QUOVAN"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumbrel"));
    m_store = std::make_shared<KeyValueStore>(KeyValueStore::defaultPath());
    initI18n(*m_store);
    m_view = std::make_unique<QQuickView>();
    // A language change re-evaluates the translated bindings of this view's engine; the engine is
    // the context object, so the connection ends with it.
    QObject::connect(appLang(), &AppLang::changed, m_view->engine(), [engine = m_view->engine()] {
        engine->retranslate();
    });
    m_view->resize(1280, 720);
    // Pictures come through the app's own network and cache, as when it runs.
    m_view->engine()->setNetworkAccessManagerFactory(&m_pictures);
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));

    m_root = LumbrelRoot::forEngine(m_view->engine());
    // Without in-memory secrets, configure receives an empty pointer.
    m_root->configure(m_store, m_secrets ? std::make_unique<MemorySecretStore>(m_secrets)
                                         : std::unique_ptr<SecretStore>());
}

AppHarness::~AppHarness()
{
    // The view and its engine go first, while the store and the environment variable still exist.
    m_view.reset();
    qunsetenv("LUMBREL_SERVER");
}

bool AppHarness::show(const QString& file)
{
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/") + file));
    // A load error leaves the status other than Ready; the window is then never shown.
    if (m_view->status() != QQuickView::Ready)
        return false;
    m_view->show();
    m_view->requestActivate();
    // Generous: other tests keep the machine busy while this one waits.
    return QTest::qWaitForWindowActive(m_view.get(), 20000);
}

bool AppHarness::showSignedIn(FakeServer& server, const QString& username)
{
    server.onJson(QStringLiteral("GET"), QStringLiteral("/api/v1/auth/me"), 200,
                  {{QStringLiteral("user"), QJsonObject{{QStringLiteral("username"), username}}}});
    // A quiet home: empty tabs, so no screen reports a failure by itself.
    server.onJson(QStringLiteral("GET"), QStringLiteral("/api/v1/lumbrel/feed"), 200, {});
    server.onJson(QStringLiteral("GET"), QStringLiteral("/api/v1/lumbrel/u/") + username, 200,
                  {{QStringLiteral("profile"), QJsonObject{{QStringLiteral("owner"), username},
                                                           {QStringLiteral("is_me"), true}}}});
    server.onJson(QStringLiteral("GET"), QStringLiteral("/api/v1/lumbrel/discover"), 200, {});
    server.onJson(QStringLiteral("GET"), QStringLiteral("/api/v1/videos/feed"), 200, {});
    m_store->setValue(QStringLiteral("lumbrel_session_user"), username);
    // "tok" stands for the saved session token; without in-memory secrets only the stored username
    // marks the session.
    if (m_secrets)
        m_secrets->secret = QStringLiteral("tok");
    // Baseline for the wait below, which succeeds once exactly one more rules request has arrived.
    const int rulesAsked = server.count(QStringLiteral("GET"), QStringLiteral("/legal/api/status"));
    if (!show())
        return false;
    // The home asks for the rules once it is drawn; tests start after that.
    return QTest::qWaitFor([&] { return find(QStringLiteral("homePage")) != nullptr; }, 10000)
        && QTest::qWaitFor(
               [&] { return server.count(QStringLiteral("GET"), QStringLiteral("/legal/api/status")) == rulesAsked + 1; },
               10000);
}

bool AppHarness::click(QQuickItem* item)
{
    if (!item)
        return false;
    // The QPointer becomes null if the item is destroyed while waiting, so ready() fails instead
    // of touching freed memory.
    const QPointer<QQuickItem> target(item);
    const auto ready = [&] {
        const QRectF window(QPointF(0, 0), m_view->size());
        return target && target->isVisible() && target->width() > 0 && target->height() > 0
            && window.contains(target->mapRectToScene(target->boundingRect()));
    };
    // ready() is checked again after polishing, since layout may still move or resize the item.
    if (!QTest::qWaitFor(ready, 10000) || !QQuickTest::qWaitForPolish(m_view.get()) || !ready())
        return false;
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    return true;
}

// Depth-first over childItems; the first match in pre-order is returned.
QObject* AppHarness::findVisual(QQuickItem* item, const QString& objectName)
{
    if (item->objectName() == objectName)
        return item;
    for (auto* child : item->childItems())
        if (auto* found = findVisual(child, objectName))
            return found;
    return nullptr;
}

bool AppHarness::setDark(bool dark)
{
    auto* hud = m_view->engine()->singletonInstance<Hud*>(qmlTypeId("Lumbrel", 1, 0, "Hud"));
    if (!hud)
        return false;
    hud->setDark(dark);
    const QColor surface = buildHudTheme(dark).surface;
    // The surface colour is compared against the target theme until the blend has finished, for at
    // most two seconds.
    return QTest::qWaitFor([&] { return hud->surface() == surface; }, 2000);
}
