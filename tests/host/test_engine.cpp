/*
 * Sets up the engine the host tests drive: it copies the test application library into a fresh
 * temporary project folder as app.so, creates an engine for that folder and a 640 x 480 view
 * controller over it, and keeps the library's last error text when either step fails. The QML
 * engine and window are then reached through the engine's plug-in registrar named "test".
 */
#include "test_engine.h"

#include "lumbrel_engine_plugin.h"

#include <QDir>
#include <QFile>

TestEngine::TestEngine()
{
    const QString project = makeProject(m_folder);
    if (project.isEmpty()) {
        m_failure = QStringLiteral("cannot lay out the project");
        return;
    }
    const QByteArray path = project.toUtf8();
    LumbrelEngineProject properties;
    properties.project_path = path.constData();
    LumbrelEngineRef engine = LumbrelEngineCreate(properties);
    if (engine) {
        m_controller = LumbrelViewControllerCreate(640, 480, engine);
    }
    // Reached both when the engine could not be created and when the controller could not;
    // LumbrelLastError gives the text in either case.
    if (!m_controller) {
        m_failure = QString::fromUtf8(LumbrelLastError());
    }
}

TestEngine::~TestEngine()
{
    LumbrelViewControllerDestroy(m_controller);
}

QString TestEngine::makeProject(const QTemporaryDir& folder)
{
    const QString project = QDir(folder.path()).filePath(QStringLiteral("data"));
    if (!QDir().mkpath(project)
        || !QFile::copy(QStringLiteral(TEST_APP_LIBRARY), project + QStringLiteral("/app.so"))) {
        return {};
    }
    return project;
}

QQmlEngine* TestEngine::qmlEngine() const
{
    return LumbrelPluginRegistrarGetQmlEngine(LumbrelEngineGetPluginRegistrar(engine(), "test"));
}

QQuickWindow* TestEngine::window() const
{
    return LumbrelPluginRegistrarGetWindow(LumbrelEngineGetPluginRegistrar(engine(), "test"));
}
