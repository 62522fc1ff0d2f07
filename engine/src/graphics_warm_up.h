// Loads the graphics driver on a worker while the application starts.
#pragma once

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

namespace lumbrel::engine {

// With OpenGL, the process's first context loads and links the driver (on
// Mesa, with its shader compiler): the slowest single step of a start, which
// the window's making would otherwise take on the UI thread. A throwaway
// context made on a worker as soon as the application object exists starts it
// while the application library and its views load; the driver stays loaded
// for the window's own contexts.
class GraphicsWarmUp : public QObject
{
    Q_OBJECT
public:
    // Starts the worker when the scene graph will draw with OpenGL.
    GraphicsWarmUp();
    // Waits for the worker, which uses the application object.
    ~GraphicsWarmUp() override;

    // Returns once the driver is loaded. The event loop runs meanwhile: the
    // views' loading thread needs the UI thread to start each QML plug-in.
    void waitUntilLoaded();

signals:
    // From the worker.
    void loaded();

private:
    std::unique_ptr<QThread> m_worker;
    std::atomic<bool> m_loaded{false};
};

} // namespace lumbrel::engine
