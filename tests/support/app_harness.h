#pragma once

#include "fake_server.h"
#include "memory_secret_store.h"
#include "picture_cache.h"
#include "root.h"
#include "test_helpers.h"

#include <QQuickItem>
#include <QQuickView>
#include <memory>

struct AppHarnessOptions {
    // In-memory secret storage; none means the system's secret service.
    std::shared_ptr<MemorySecretStore::State> secrets = std::make_shared<MemorySecretStore::State>();
    // An earlier run's HOME, to start again on its per-user files.
    QString home;
};

// The application as the host mounts it, in a window of its own, against a
// FakeServer, with per-user files in a temporary HOME and the secret storage
// in memory. Collects QML warnings from its creation on.
class AppHarness {
public:
    using Options = AppHarnessOptions;

    explicit AppHarness(FakeServer& server, Options options = {});
    explicit AppHarness(const QString& origin, Options options = {});
    ~AppHarness();

    // Loads a view of the module (LumbrelApp.qml by default) and shows it.
    bool show(const QString& file = QStringLiteral("LumbrelApp.qml"));
    // Starts the whole application already signed in as `username` against
    // `server` and waits until the home has asked for the rules once.
    bool showSignedIn(FakeServer& server, const QString& username = QStringLiteral("demo"));

    LumbrelRoot* root() const { return m_root; }
    QQuickView& view() { return *m_view; }
    std::shared_ptr<KeyValueStore> store() const { return m_store; }
    QString home() const { return m_home.path(); }
    std::shared_ptr<MemorySecretStore::State> secrets() const { return m_secrets; }
    QStringList warnings() const { return m_warnings.warnings(); }

    // Switches the HUD theme and waits until the colours have blended over.
    bool setDark(bool dark);

    // Waits until `item` is shown, laid out and wholly inside the window,
    // then clicks its centre. False when it never gets there.
    bool click(QQuickItem* item);

    template<typename T = QQuickItem>
    T* find(const QString& objectName) const
    {
        if (auto* found = m_view->contentItem()->findChild<T*>(objectName))
            return found;
        // The content of popups is reached only through the visual tree.
        return qobject_cast<T*>(findVisual(m_view->contentItem(), objectName));
    }

private:
    static QObject* findVisual(QQuickItem* item, const QString& objectName);

    IsolatedHome m_home;
    WarningCollector m_warnings;
    std::shared_ptr<KeyValueStore> m_store;
    std::shared_ptr<MemorySecretStore::State> m_secrets;
    PictureNetworkFactory m_pictures;
    std::unique_ptr<QQuickView> m_view;
    LumbrelRoot* m_root = nullptr;
};
