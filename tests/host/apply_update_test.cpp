// The update's install step as the program runs it: `lumbrel_desktop
// --apply-update` waits for the program's process, replaces a program folder
// and starts the program again. The "program" here is a shell script that
// writes a line, so its start is seen without a display.
#include "link/vonu_install.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void write(const QString& path, const QByteArray& data, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

class ApplyUpdateTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_program;
    QString m_archive;
    QString m_started; // each start of a program appends its edition here
    QString m_runtime;
    QProcess m_running; // stands for the program that is closing

    // A program folder whose program notes its edition when started. The old
    // one also hands the apply option to the real program, as the real one
    // would run it itself.
    void writeProgram(const QString& folder, const QByteArray& edition)
    {
        QByteArray script = "#!/bin/sh\n";
        if (edition == "old")
            script += "if [ \"$1\" = --apply-update ]; then exec '" LUMBREL_DESKTOP "' \"$@\"; fi\n";
        write(folder + "/run.sh", script + "echo " + edition + " >> '" + m_started.toUtf8() + "'\n", executable);
        write(folder + "/data/app.so", edition + " app");
    }

    // The release as scripts/release-archive packs it: one folder "lumbrel".
    void writeArchive(bool wellFormed)
    {
        const QString stage = m_dir.path() + "/stage";
        writeProgram(stage + "/lumbrel", "new");
        if (!wellFormed)
            write(stage + "/stray.txt", "beside the folder");
        QProcess tar;
        tar.start("tar", {"-C", stage, "-czf", m_archive, "."});
        QVERIFY(tar.waitForFinished() && tar.exitCode() == 0);
        QDir(stage).removeRecursively();
    }

private Q_SLOTS:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        m_program = m_dir.path() + "/program";
        m_archive = m_dir.path() + "/tmp/vonu_updates/lumbrel-500000-linux.tar.gz";
        m_started = m_dir.path() + "/started.txt";
        m_runtime = m_dir.path() + "/runtime";
        QVERIFY(QDir().mkpath(m_runtime) && QDir().mkpath(m_dir.path() + "/tmp/vonu_updates"));
        writeProgram(m_program, "old");
        m_running.start("sleep", {"600"});
        QVERIFY(m_running.waitForStarted());
    }

    void cleanup()
    {
        m_running.kill();
        m_running.waitForFinished();
    }

    void helperWaitsInstallsAndStarts_data()
    {
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QByteArray>("started");

        QTest::newRow("installs and starts the new program") << true << true << QByteArray("new\n");
        QTest::newRow("installs and leaves it closed") << true << false << QByteArray("(none)");
        QTest::newRow("fails and starts the old program") << false << true << QByteArray("old\n");
    }

    void helperWaitsInstallsAndStarts()
    {
        QFETCH(bool, wellFormed);
        QFETCH(bool, restart);
        QFETCH(QByteArray, started);
        writeArchive(wellFormed);

        QStringList arguments{"--apply-update", m_archive, "--into", m_program, "--wait-pid",
                              QString::number(m_running.processId())};
        if (restart)
            arguments << "--then-start" << m_program + "/run.sh";
        QProcess helper;
        // No display to open a window on, and its own place for the program's lock.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        environment.insert("XDG_RUNTIME_DIR", m_runtime);
        helper.setProcessEnvironment(environment);
        helper.start(LUMBREL_DESKTOP, arguments);
        QVERIFY(helper.waitForStarted());

        // While the program runs, its files stay as they are.
        QVERIFY(!helper.waitForFinished(1000));
        QCOMPARE(read(m_program + "/data/app.so"), QByteArray("old app"));

        m_running.kill();
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitCode(), wellFormed ? 0 : 1);
        const QByteArray edition = wellFormed ? "new" : "old";
        QCOMPARE(read(m_program + "/data/app.so"), edition + " app");
        QVERIFY(QFileInfo(m_program + "/run.sh").isExecutable());
        QCOMPARE(QFileInfo::exists(m_archive), !wellFormed);
        QCOMPARE(QFileInfo::exists(m_archive + ".log"), !wellFormed);
        QVERIFY(!QFileInfo::exists(m_dir.path() + "/tmp/vonu_updates/unpacked_lumbrel"));
        QCOMPARE(QDir(m_runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
        if (!wellFormed)
            QVERIFY(QString::fromUtf8(read(m_archive + ".log"))
                        .contains(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d the update holds more)")));
        if (restart)
            QTRY_COMPARE_WITH_TIMEOUT(read(m_started), started, 20000);
        else
            QCOMPARE(read(m_started), started);
    }

    void theApplicationStartsTheStepDetached_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("with a restart") << true;
        QTest::newRow("without") << false;
    }

    // What the application's exit hook and "Restart now" call.
    void theApplicationStartsTheStepDetached()
    {
        QFETCH(bool, restart);
        writeArchive(true);
        QVERIFY(vonuStartInstall({m_archive, m_program, m_program + "/run.sh", m_running.processId(), restart}));
        QVERIFY(QFileInfo::exists(m_archive));
        m_running.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_archive), 60000);
        QTRY_COMPARE(read(m_program + "/data/app.so"), QByteArray("new app"));
        if (restart)
            QTRY_COMPARE_WITH_TIMEOUT(read(m_started), QByteArray("new\n"), 20000);
        else
            QCOMPARE(read(m_started), QByteArray("(none)"));
    }

    void nothingStartsWithoutAProgram()
    {
        QVERIFY(!vonuStartInstall({m_archive, m_program, QString(), m_running.processId(), true}));
        QVERIFY(!vonuStartInstall({m_archive, m_program, m_dir.path() + "/no-such-program", m_running.processId(), true}));
    }
};

QTEST_GUILESS_MAIN(ApplyUpdateTest)
#include "apply_update_test.moc"
