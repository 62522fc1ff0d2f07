/*
 * Checks the order serverOrigin() uses to pick the server: an environment variable first, then a
 * server entry in the config file, then the built-in default, with any trailing slash removed.
 * Each row runs inside an IsolatedHome, so the config file is written under a temporary home.
 */
#include "server_origin.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class ServerOriginTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serverOriginPrecedence_data()
    {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("variable wins") << QByteArray("http://127.0.0.1:9000/") << QByteArray("{\"server\":\"https://file.example\"}")
                                       << "http://127.0.0.1:9000";
        QTest::newRow("file next") << QByteArray() << QByteArray("{\"server\":\"https://file.example/\"}")
                                   << "https://file.example";
        // Unparsable JSON and an empty server string both fall through to the default.
        QTest::newRow("broken file ignored") << QByteArray() << QByteArray("{nope") << LUMBREL_DEFAULT_SERVER;
        QTest::newRow("empty entry ignored") << QByteArray() << QByteArray("{\"server\":\"\"}") << LUMBREL_DEFAULT_SERVER;
        QTest::newRow("built-in default") << QByteArray() << QByteArray() << LUMBREL_DEFAULT_SERVER;
    }
    void serverOriginPrecedence()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        IsolatedHome home;
        // Set before configFilePath() is read, and that path must fall under the isolated home's
        // .config folder.
        QCoreApplication::setOrganizationName("QUOVAN");
        QCoreApplication::setApplicationName("Lumbrel");
        // Rows without a variable set it to empty, and the fallback rows show an empty value
        // counts as unset.
        qputenv("LUMBREL_SERVER", environment);
        QVERIFY(configFilePath().startsWith(home.path() + "/.config/"));
        if (!file.isEmpty()) {
            QDir().mkpath(QFileInfo(configFilePath()).absolutePath());
            QFile f(configFilePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        QCOMPARE(serverOrigin(), expected);
    }
};

QTEST_GUILESS_MAIN(ServerOriginTest)
#include "server_origin_test.moc"
