// The engine's own side of the handles in lumbrel_engine.h.
#pragma once

#include "lumbrel_engine.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQuickView>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QGuiApplication;
class QQmlEngine;

namespace lumbrel::engine {

class AppLibrary;
class GraphicsWarmUp;
class MessageCapture;

// The view window. Its accepted close ends the event loop with 0, whatever
// other windows remain open.
class ViewWindow : public QQuickView
{
    Q_OBJECT
public:
    ViewWindow(QQmlEngine* engine, std::function<void()> onClosed);

protected:
    bool event(QEvent* event) override;

private:
    std::function<void()> m_onClosed;
};

} // namespace lumbrel::engine

struct LumbrelPluginRegistrar
{
    LumbrelEngine* engine = nullptr;
    std::string name;
    QByteArray propertyName;
    std::unique_ptr<QObject> plugin;
};

struct LumbrelEngine
{
    ~LumbrelEngine();

    // Counts a frame drawn (on any thread) and has the UI thread call back
    // those waiting for it.
    void frameDrawn();

    // QGuiApplication keeps references to these for its whole life.
    int argc = 0;
    std::vector<std::string> argumentStorage;
    std::vector<char*> argv;

    // Held until the view is up, so that a failed start leaves only its reason.
    std::unique_ptr<lumbrel::engine::MessageCapture> startMessages;
    std::unique_ptr<QGuiApplication> ownedApplication;
    std::unique_ptr<lumbrel::engine::GraphicsWarmUp> graphicsWarmUp;
    std::unique_ptr<QQmlEngine> qml;
    std::unique_ptr<lumbrel::engine::AppLibrary> app;
    std::map<std::string, std::unique_ptr<LumbrelPluginRegistrar>> registrars;
    // A callback waits for a frame numbered above the count when it was set:
    // a frame already under way when it was set reports too late to count.
    struct FrameCallback
    {
        quint64 afterFrame;
        std::function<void()> callback;
    };
    std::atomic<quint64> framesDrawn{0};
    std::vector<FrameCallback> frameCallbacks;
    // Lives on the UI thread; frames drawn on the render thread report to it.
    std::unique_ptr<QObject> uiContext;
    LumbrelViewController* controller = nullptr;
};

struct LumbrelViewController
{
    ~LumbrelViewController();

    std::unique_ptr<LumbrelEngine> engine;
    std::unique_ptr<lumbrel::engine::ViewWindow> window;
};

// The view handle is the controller's window seen from outside.
inline lumbrel::engine::ViewWindow* viewWindow(LumbrelViewRef view)
{
    return reinterpret_cast<lumbrel::engine::ViewWindow*>(view);
}
