#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWindow;

namespace lumbrel::engine {

// While it lives, a request to stop (SIGTERM, SIGINT, SIGHUP: a logout, a
// service manager, Ctrl+C) closes the window as the member would, so that
// whatever is kept at closing is kept, and then ends the event loop.
class StopSignals : public QObject
{
public:
    explicit StopSignals(QWindow* window);
    ~StopSignals() override;

private:
    void stop();

    QPointer<QWindow> m_window;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace lumbrel::engine
