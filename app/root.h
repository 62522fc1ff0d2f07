#pragma once

#include "api/api.h"
#include "api/lumbrel_service.h"
#include "store/key_value_store.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "link/vonu_registry.h"
#include "link/vonu_update.h"
#include "link/vonu_help.h"
#include "link/vonu_places.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QWindow;

// The application root's long-lived services, one of each, created on first
// use and never replaced, published to every screen as the Root singleton.
class LumbrelRoot : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Root)
    QML_SINGLETON
    Q_PROPERTY(Session* session READ session CONSTANT)
    Q_PROPERTY(Navigator* navigator READ navigator CONSTANT)
    Q_PROPERTY(LumbrelService* service READ service CONSTANT)
    Q_PROPERTY(VonuRegistry* registry READ registry CONSTANT)
    Q_PROPERTY(VonuUpdates* updates READ updates CONSTANT)
    Q_PROPERTY(VonuPlaces* places READ places CONSTANT)
    Q_PROPERTY(VonuHelp* help READ help CONSTANT)
    Q_PROPERTY(QString lang READ lang NOTIFY langChanged)
    Q_PROPERTY(QStringList languages READ languages CONSTANT)
    // The home tab the member last chose, shown first at the next start.
    Q_PROPERTY(int homeTab READ homeTab WRITE setHomeTab NOTIFY homeTabChanged)

public:
    // One root per engine, made on first use.
    static LumbrelRoot* forEngine(QQmlEngine* engine);
    static LumbrelRoot* create(QQmlEngine* engine, QJSEngine*);
    ~LumbrelRoot() override;

    // Used before the first use of the services: tests replace the secret
    // storage and the key-value store.
    void configure(std::shared_ptr<KeyValueStore> store, std::unique_ptr<SecretStore> secrets);

    Api* api();
    Session* session();
    LumbrelService* service();
    // The suite catalogue, with the content sync it starts, and the updates.
    VonuRegistry* registry();
    VonuUpdates* updates();
    VonuPlaces* places();
    VonuHelp* help();
    Navigator* navigator() const { return m_navigator; }
    Nav nav() { return Nav(session(), m_navigator); }
    std::shared_ptr<KeyValueStore> store();

    QString lang() const;
    QStringList languages() const;
    Q_INVOKABLE QString nativeName(const QString& code) const;
    Q_INVOKABLE QString shortLabel(const QString& code) const;
    Q_INVOKABLE void setLang(const QString& code);
    int homeTab();
    void setHomeTab(int tab);
    // Starts the session's start-up once; the gate waits for it to be ready.
    Q_INVOKABLE void start();
    // The program ends with `window`: a downloaded update installs then.
    void endsWith(QWindow* window);

Q_SIGNALS:
    void langChanged();
    void homeTabChanged();

private:
    static constexpr auto engineProperty = "lumbrel.root";
    explicit LumbrelRoot(QObject* parent);

    std::shared_ptr<KeyValueStore> m_store;
    std::unique_ptr<SecretStore> m_secrets;
    Api* m_api = nullptr;
    Session* m_session = nullptr;
    LumbrelService* m_service = nullptr;
    VonuRegistry* m_registry = nullptr;
    VonuUpdates* m_updates = nullptr;
    std::optional<int> m_homeTab;
    VonuPlaces* m_places = nullptr;
    VonuHelp* m_help = nullptr;
    Navigator* m_navigator;
    bool m_started = false;
};
