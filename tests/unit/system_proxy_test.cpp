#include "api/api.h"
#include "fake_server.h"
#include "system_proxy.h"
#include "test_helpers.h"

#include <QNetworkProxyFactory>

#include <QTest>

// Requests follow the proxy the member's environment names, and a proxy that
// refuses ends like any unreachable server.
class SystemProxyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        qunsetenv("http_proxy");
        QNetworkProxyFactory::setUseSystemConfiguration(false);
    }

    void requestsGoThroughTheProxy()
    {
        FakeServer proxy;
        qputenv("http_proxy", proxy.origin().toUtf8());
        useSystemProxy();
        Api api(QStringLiteral("http://lumbrel.invalid"));
        try {
            await(api.get(QStringLiteral("/api/v1/feed")));
        } catch (const ApiException&) {
            // The stand-in proxy answers 404; what matters is that it was asked.
        }
        const auto asked = proxy.requests();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().path.contains(QLatin1String("/api/v1/feed")), qPrintable(asked.first().path));
        QCOMPARE(asked.first().header("host"), QByteArray("lumbrel.invalid"));
    }

    void aRefusingProxyIsAnUnreachableServer()
    {
        QString closed;
        {
            FakeServer gone;
            closed = gone.origin();
        }
        qputenv("http_proxy", closed.toUtf8());
        useSystemProxy();
        Api api(QStringLiteral("http://lumbrel.invalid"));
        try {
            await(api.get(QStringLiteral("/api/v1/feed")));
            QFAIL("the request went through");
        } catch (const TransportError& failure) {
            // The proxy refused; a direct try would have failed its name lookup instead.
            QVERIFY2(QString::fromUtf8(failure.what()).contains(QLatin1String("refused"), Qt::CaseInsensitive),
                     failure.what());
        }
    }
};

QTEST_MAIN(SystemProxyTest)
#include "system_proxy_test.moc"
