#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// lumbrel_desktop started with nobody signed in: the stored sign-in is read
// while the window is made, so the first frame it presents is already the
// sign-in screen, with no spinner frame before it; and QtMultimedia, which
// only videos need, is not loaded yet.
class StartUpEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstFrameIsTheSignInScreen()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
        environment.insert("LUMBREL_BENCH_MARKERS", "1");
        // A closed loopback port: nothing the start asks of the server arrives.
        environment.insert("LUMBREL_SERVER", "http://127.0.0.1:9");

        QProcess desktop;
        desktop.setProcessEnvironment(environment);
        desktop.start(LUMBREL_DESKTOP);
        QByteArray signInFrame;
        QDeadlineTimer deadline(30000);
        while (signInFrame.isEmpty() && !deadline.hasExpired() && desktop.state() != QProcess::NotRunning) {
            desktop.waitForReadyRead(100);
            while (desktop.canReadLine()) {
                const QByteArray line = desktop.readLine().trimmed();
                if (line.startsWith("lumbrel-frame ") && line.endsWith(" sign-in frame"))
                    signInFrame = line;
            }
        }
        QFile maps(QStringLiteral("/proc/%1/maps").arg(desktop.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        desktop.kill();
        desktop.waitForFinished();
        QCOMPARE(signInFrame, QByteArray("lumbrel-frame 1 sign-in frame"));
        QVERIFY(loaded.contains("libQt6Quick"));
        QVERIFY(!loaded.contains("libQt6Multimedia"));
    }
};

QTEST_GUILESS_MAIN(StartUpEndToEndTest)
#include "start_up_e2e_test.moc"
