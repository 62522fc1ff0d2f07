#include "app_harness.h"
#include "i18n/i18n.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LumbrelPlugin)

AppHarness::AppHarness(FakeServer& server, Options options) : AppHarness(server.origin(), std::move(options)) {}

AppHarness::AppHarness(const QString& origin, Options options)
    : m_home(options.home), m_secrets(std::move(options.secrets))
{
    qputenv("LUMBREL_SERVER", origin.toUtf8());
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QCoreApplication::installTranslator(new CatalogueTranslator(qApp));
    }
    QCoreApplication::setOrganizationName(QStringLiteral("QUOVAN"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumbrel"));
    m_store = std::make_shared<KeyValueStore>(KeyValueStore::defaultPath());
    initI18n(*m_store);
    m_view = std::make_unique<QQuickView>();
    QObject::connect(appLang(), &AppLang::changed, m_view->engine(), [engine = m_view->engine()] {
        engine->retranslate();
    });
    m_view->resize(1280, 720);

    // Importing the module registers its types, the Root singleton among them.
    QQmlComponent importer(m_view->engine());
    importer.setData("import Lumbrel\nimport QtQml\nQtObject {}", QUrl());
    std::unique_ptr<QObject>(importer.create());
    m_root = m_view->engine()->singletonInstance<LumbrelRoot*>(qmlTypeId("Lumbrel", 1, 0, "Root"));
    m_root->configure(m_store, m_secrets ? std::make_unique<MemorySecretStore>(m_secrets)
                                         : std::unique_ptr<SecretStore>());
}

AppHarness::~AppHarness()
{
    m_view.reset();
    qunsetenv("LUMBREL_SERVER");
}

bool AppHarness::show(const QString& file)
{
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/") + file));
    if (m_view->status() != QQuickView::Ready)
        return false;
    m_view->show();
    m_view->requestActivate();
    return QTest::qWaitForWindowActive(m_view.get());
}
