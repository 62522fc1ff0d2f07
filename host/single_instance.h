#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <functional>
#include <memory>

namespace lumbrel::host {

// One client per member's session, so two never share the keyring and the
// store. The first start holds a lock and listens; a later one asks it to
// come to the front and ends.
class SingleInstance {
public:
    SingleInstance();

    // False when another client runs.
    bool isFirst() const { return m_first; }
    // Asks the client that runs to come to the front (before any engine exists).
    static void bringFirstForward(int argc, char** argv);

    // Listens for later starts; needs the event loop the engine made.
    void onLaterStart(std::function<void()> bringToFront);

private:
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_first = true;
};

} // namespace lumbrel::host
