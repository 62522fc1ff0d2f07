#include "app_harness.h"
#include "e2e_steps.h"
#include "link/vonu_install.h"
#include "link/vonu_update.h"
#include "server_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// Runs a program to its end; its output, or why it failed.
bool run(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60'000);
    *output = QString::fromUtf8(process.readAll());
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *output = program + ' ' + arguments.join(' ') + " failed:\n" + *output + process.errorString();
        return false;
    }
    return true;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

QString shownText(const AppHarness& app, const QString& name)
{
    const QQuickItem* item = app.find(name);
    return item ? item->property("text").toString() : QString();
}

} // namespace

// A folder install of the program updates itself from the real server: the
// running app finds the Linux release, downloads and checks it against the
// build's key, and when it closes the program's own install step replaces
// the folder.
class LinuxUpdateEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void downloadedUpdateInstallsOverTheFolderWhenTheAppCloses()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString marker = QStringLiteral("RELEASE-MARKER");
        const qint64 newBuild = appBuild + 1;

        // The "old" install, laid out as a member gets it.
        QString output;
        QVERIFY2(run("cmake", {"--install", LUMBREL_BUILD_DIR, "--prefix", work.filePath("old")}, &output),
                 qPrintable(output));
        const QFileInfo program(QFileInfo(work.filePath("old/bin/lumbrel_desktop")).canonicalFilePath());
        QVERIFY2(program.isExecutable(), "the install has no bin/lumbrel_desktop");
        const QString folder = program.absolutePath();
        QVERIFY(!QFile::exists(folder + '/' + marker));

        // The release: the same files in one "lumbrel/" folder, told apart by
        // the marker; building another program would take too long.
        QVERIFY(QDir().mkpath(work.filePath("stage")));
        QVERIFY2(run("cp", {"-a", folder, work.filePath("stage/lumbrel")}, &output), qPrintable(output));
        {
            QFile file(work.filePath("stage/lumbrel/") + marker);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(newBuild));
        }
        const QString archive = work.filePath("lumbrel-linux.tar.gz");
        QVERIFY2(run("tar", {"-C", work.filePath("stage"), "-czf", archive, "lumbrel"}, &output), qPrintable(output));

        ServerProcess server({"--linux-release", archive, "--linux-release-build", QString::number(newBuild)});
        QVERIFY2(server.started(), qPrintable(server.log()));

        // Stands in for the app's process, which the install waits for.
        QProcess standIn;
        standIn.start("sleep", {"600"});
        QVERIFY(standIn.waitForStarted());

        std::optional<VonuInstallRequest> installing;
        std::optional<int> ended;
        AppHarness app(server.origin());
        VonuUpdateSystem system = VonuUpdateSystem::standard();
        QVERIFY2(!system.releaseKey.isEmpty(), "this build trusts no release key: configure with -DLUMBREL_DEMO=ON");
        const QString updates = work.filePath("updates");
        system.folder = updates;
        // The real installer, pointed at the old install instead of this test.
        system.startInstall = [&](VonuInstallRequest request) {
            request.exe = program.absoluteFilePath();
            request.dest = folder;
            request.pid = standIn.processId();
            installing = request;
            return vonuStartInstall(request);
        };
        system.endProcess = [&](int code) { ended = code; };
        app.root()->updates()->setSystem(system);

        // The check starts once the home shows its apps button.
        signIn(app, "demo", "lumbrel-demo");
        waitForHome(app, server);
        const auto readyText = [&] {
            return app.store()->text(QLatin1String(VonuUpdates::readyKey)).value_or(QString());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!readyText().isEmpty(),
                                  qPrintable("no update was downloaded\nserver:\n" + server.logTail()), 30000);
        const auto ready = VonuReadyUpdate::fromJson(readyText().toUtf8());
        QVERIFY2(ready, qPrintable(readyText()));
        QCOMPARE(ready->build, newBuild);
        QCOMPARE(QFileInfo(ready->path).absolutePath(), QFileInfo(updates).absoluteFilePath());
        QVERIFY(QFileInfo(ready->path).isFile());
        QVERIFY2(fileBytes(ready->path) == fileBytes(archive), "the downloaded archive differs from the one served");
        QTRY_COMPARE(shownText(app, "snackbarText"),
                     QStringLiteral("Update downloaded — it installs when you close the app."));
        QCOMPARE(shownText(app, "snackbarAction"), QStringLiteral("Restart now"));
        QVERIFY2(!installing, "installed before the app closed");

        // Closing the app's window starts the install, which waits for the
        // app's process to end.
        {
            QWindow window;
            app.root()->endsWith(&window);
        }
        QVERIFY2(installing, "closing the app started no install");
        QVERIFY(!installing->restart);
        QVERIFY(!ended);
        QCOMPARE(app.store()->value(QLatin1String(VonuUpdates::triedKey)).value_or(QJsonValue()).toInteger(), newBuild);
        QVERIFY2(!QFile::exists(folder + '/' + marker), "installed while the app still ran");

        standIn.kill();
        QVERIFY(standIn.waitForFinished());
        const auto installed = [&] { return QFile::exists(folder + '/' + marker) && !QFile::exists(ready->path); };
        QTRY_VERIFY2_WITH_TIMEOUT(
            installed(),
            qPrintable("not installed; the install's log:\n" + fileText(ready->path + ".log") + "\nupdates folder: "
                       + QDir(updates).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(' ')),
            30000);
        QCOMPARE(fileText(folder + '/' + marker), QString::number(newBuild));
        QVERIFY2(!QFile::exists(ready->path + ".log"), qPrintable(fileText(ready->path + ".log")));
        QVERIFY2(QDir(updates).isEmpty(),
                 qPrintable(QDir(updates).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(' ')));

        // What was installed is a program that runs.
        QVERIFY2(run(program.absoluteFilePath(), {"--version"}, &output), qPrintable(output));
        QVERIFY2(output.startsWith("lumbrel_desktop "), qPrintable(output));
    }
};

QTEST_MAIN(LinuxUpdateEndToEndTest)
#include "linux_update_e2e_test.moc"
