#include "store/key_value_store.h"
#include "store/secret_store.h"
#include "test_helpers.h"

#include <QTest>

// The secret service is reached over the session bus; when it cannot be
// reached every step must end in a clean failure, never in a wait without end.
class SecretStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumbrel-bus");
    }

    void anUnreachableServiceFailsEveryStep()
    {
        KeychainSecretStore store("LumbrelTest", "token");
        QVERIFY_THROWS_EXCEPTION(StoreError, await(store.write("secret")));
        QVERIFY_THROWS_EXCEPTION(StoreError, await(store.read()));
        QVERIFY_THROWS_EXCEPTION(StoreError, await(store.remove()));
    }
};

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "secret_store_test.moc"
