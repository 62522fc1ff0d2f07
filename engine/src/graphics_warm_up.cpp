/*
 * Makes and drops one OpenGL context on a worker thread, but only when the scene graph draws with
 * OpenGL and the platform supports it, so the driver loads early. The worker then sets m_loaded
 * and emits loaded, and waitUntilLoaded waits for that in a local event loop.
 */
#include "graphics_warm_up.h"

#include <QEventLoop>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QThread>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformintegration.h>

namespace lumbrel::engine {

GraphicsWarmUp::GraphicsWarmUp()
{
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return;
    // Asked here first, the platform sets its OpenGL support up on this
    // thread, not on the worker.
    const QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
    if (!platform || !platform->hasCapability(QPlatformIntegration::OpenGL))
        return;
    m_worker.reset(QThread::create([this] {
        {
            QOpenGLContext context;
            context.create();
        }
        m_loaded.store(true);
        emit loaded();
    }));
    m_worker->setObjectName(QStringLiteral("graphics warm-up"));
    m_worker->start();
}

GraphicsWarmUp::~GraphicsWarmUp()
{
    if (m_worker)
        m_worker->wait();
}

void GraphicsWarmUp::waitUntilLoaded()
{
    if (!m_worker)
        return;
    QEventLoop loop;
    connect(this, &GraphicsWarmUp::loaded, &loop, &QEventLoop::quit);
    // The flag is stored before the signal is emitted and read only after connecting, so the
    // signal cannot be missed: a loaded sent after this read is queued to this thread and quits
    // the loop once it runs.
    if (!m_loaded.load())
        loop.exec();
}

} // namespace lumbrel::engine
