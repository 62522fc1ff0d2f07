// Runs the Windows host under Wine, on the stub engine beside it, and reads
// back what the stub noted: what the host asked of the engine, how its
// window looked once the first frame was drawn, and what it did when a font
// came, the DPI changed, the app theme switched and the window was closed.
// The Wine prefix is the one the run's set-up made (WINEPREFIX).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Upper bound, in milliseconds, for each wine invocation: the registry import and the program run
// each get 90 seconds.
constexpr int runLimitMs = 90000;

// Unset deletes AppsUseLightTheme from the registry (written as "-"), Dark writes 0 and Light
// writes 1.
enum class Theme { Unset, Dark, Light };

// Result of one program start. exitCode stays -1 after a crash or when the set-up failed. notes
// are the non-empty lines of the stub's log. output is stdout followed by stderr, with carriage
// returns removed.
struct Run {
    int exitCode = -1;
    QStringList notes;
    QString output;
};

QString windowsPath(const QString& path)
{
    return QStringLiteral("Z:") + QDir::toNativeSeparators(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

class Win32HostTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void opensScaledToTheMonitorAfterTheFirstFrame_data();
    void opensScaledToTheMonitorAfterTheFirstFrame();
    void frameFollowsTheSystemTheme_data();
    void frameFollowsTheSystemTheme();
    void entryArgumentsArriveAsUtf8();
    void runsTheEngineUntilClosed();
    void messagesTheViewAnswersStayWithIt_data();
    void messagesTheViewAnswersStayWithIt();
    void failingEngineEndsWithOne_data();
    void failingEngineEndsWithOne();
    void ownOptionsAnswerWithoutAWindow_data();
    void ownOptionsAnswerWithoutAWindow();

private:
    // failAt and takes set the stub's LUMBREL_STUB_FAIL and LUMBREL_STUB_TAKES.
    Run run(int dpi, Theme theme, const QStringList& arguments, const QString& failAt = {},
            const QString& takes = {});
    // A timeout fails the current test with the command line as message. The QVERIFY2 return only
    // leaves this helper, so callers go on to read the process's state.
    void wine(const QStringList& arguments, const QProcessEnvironment& environment, QProcess& process);

    // Holds settings.reg and notes.txt, which every run rewrites.
    QTemporaryDir m_scratch;
    QString m_program;
    // The 96-DPI dark run without arguments, made once in initTestCase and reused by every test
    // that needs nothing else, which saves starting Wine again.
    Run m_plainRun;
};

void Win32HostTest::wine(const QStringList& arguments, const QProcessEnvironment& environment, QProcess& process)
{
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("wine"), arguments);
    QVERIFY2(process.waitForFinished(runLimitMs), qPrintable(arguments.join(QLatin1Char(' '))));
}

// One start of the program on a display of dpi with the apps' theme set so.
Run Win32HostTest::run(int dpi, Theme theme, const QStringList& arguments, const QString& failAt,
                       const QString& takes)
{
    // The settings file is rewritten for each run, so the DPI and theme of an earlier run never
    // carry over through it.
    const QString settings = m_scratch.filePath(QStringLiteral("settings.reg"));
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    // For example, Theme::Light gives "dword:1" and Theme::Unset gives "-", which removes the
    // value.
    const QString light = theme == Theme::Unset ? QStringLiteral("-")
                                                : QStringLiteral("dword:%1").arg(theme == Theme::Light ? 1 : 0);
    // LogPixels is written as eight hex digits, e.g. 144 gives dword:00000090.
    file.write(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
                              "\"LogPixels\"=dword:%1\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize]\r\n"
                              "\"AppsUseLightTheme\"=%2\r\n")
                   .arg(dpi, 8, 16, QLatin1Char('0'))
                   .arg(light)
                   .toUtf8());
    file.close();

    const QString log = m_scratch.filePath(QStringLiteral("notes.txt"));
    // Removing the old log means a run that writes no notes reads back an empty list, not the
    // previous run's notes.
    QFile::remove(log);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // The stub finds its log through this variable, so the path must be in Windows form.
    environment.insert(QStringLiteral("LUMBREL_STUB_LOG"), windowsPath(log));
    if (!failAt.isEmpty()) {
        environment.insert(QStringLiteral("LUMBREL_STUB_FAIL"), failAt);
    }
    if (!takes.isEmpty()) {
        environment.insert(QStringLiteral("LUMBREL_STUB_TAKES"), takes);
    }

    QProcess settingsImport;
    // The settings are imported before the program starts; if the import fails, a default Run with
    // exitCode -1 is returned.
    wine({QStringLiteral("reg"), QStringLiteral("import"), windowsPath(settings)}, environment, settingsImport);
    if (settingsImport.exitCode() != 0) {
        return {};
    }
    QProcess program;
    wine(QStringList{m_program} + arguments, environment, program);

    Run outcome;
    // A crash or kill is reported as -1, so it never matches an expected exit code.
    outcome.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    outcome.output = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError())
                         .remove(QLatin1Char('\r'));
    QFile notes(log);
    if (notes.open(QIODevice::ReadOnly)) {
        // SkipEmptyParts drops the empty piece after the final newline.
        outcome.notes = QString::fromUtf8(notes.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return outcome;
}

void Win32HostTest::initTestCase()
{
    // The program path is fixed when the test is built.
    m_program = QStringLiteral(LUMBREL_WIN32_DESKTOP);
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    QVERIFY2(QDir(qEnvironmentVariable("WINEPREFIX")).exists(QStringLiteral("system.reg")),
             "the Wine prefix of the run is missing");
    QVERIFY(m_scratch.isValid());
    // Every test that reuses m_plainRun depends on this run having ended with 0.
    m_plainRun = run(96, Theme::Dark, {});
    QCOMPARE(m_plainRun.exitCode, 0);
}

void Win32HostTest::opensScaledToTheMonitorAfterTheFirstFrame_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("outer");

    // At 150 % both the offset and the outer size are the 100 % values times 1.5.
    QTest::newRow("100 %") << 96 << "10 10 1280 720";
    QTest::newRow("150 %") << 144 << "15 15 1920 1080";
}

void Win32HostTest::opensScaledToTheMonitorAfterTheFirstFrame()
{
    QFETCH(int, dpi);
    QFETCH(QString, outer);

    // The 96-DPI row reuses the plain run instead of starting the program again.
    const Run outcome = dpi == 96 ? m_plainRun : run(dpi, Theme::Dark, {});
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(outcome.notes.contains(QStringLiteral("dpi 10 10 %1").arg(dpi)));
    // Hidden until the first frame, shown by its callback.
    QVERIFY(outcome.notes.contains(QStringLiteral("frame visible 0")));
    QVERIFY(outcome.notes.contains(QStringLiteral("shown window %1 visible 1").arg(outer)));

    // The view is made at the client size and fills the client area with the focus.
    const QStringList client = outcome.notes.filter(QStringLiteral("shown client 0 0 "));
    QCOMPARE(client.size(), 1);
    // Fields from index 4 on are the client width and height, e.g. "shown client 0 0 1264 681"
    // gives "1264 681".
    const QString clientSize = client.first().section(QLatin1Char(' '), 4);
    QVERIFY(outcome.notes.contains(QStringLiteral("controller ") + clientSize));
    QVERIFY(outcome.notes.contains(QStringLiteral("shown view 0 0 %1 parent 1 focus 1").arg(clientSize)));
}

void Win32HostTest::frameFollowsTheSystemTheme_data()
{
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<QStringList>("attributes");

    // At creation, then again when the member switched the apps' theme.
    QTest::newRow("dark") << Theme::Dark << QStringList{"window-attribute 20 1", "window-attribute 20 0"};
    QTest::newRow("light") << Theme::Light << QStringList{"window-attribute 20 0", "window-attribute 20 1"};
    // Without the setting, the host makes no DwmSetWindowAttribute call that the hook could note.
    QTest::newRow("not set") << Theme::Unset << QStringList{};
}

void Win32HostTest::frameFollowsTheSystemTheme()
{
    QFETCH(Theme, theme);
    QFETCH(QStringList, attributes);

    // Dark is the plain run's theme, so that row reuses it.
    const Run outcome = theme == Theme::Dark ? m_plainRun : run(96, theme, {});
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.notes.filter(QStringLiteral("window-attribute ")), attributes);
}

void Win32HostTest::entryArgumentsArriveAsUtf8()
{
    // Non-ASCII text, a dash-led word that is not one of the host's own options, and an argument
    // holding spaces and quotes must each arrive whole and unchanged.
    const QStringList arguments{QStringLiteral("नमस्ते दुनिया"), QStringLiteral("हिन्दी"), QStringLiteral("-reverse"),
                                QStringLiteral("say \"hi\"")};
    const Run outcome = run(96, Theme::Dark, arguments);
    QCOMPARE(outcome.exitCode, 0);
    QStringList expected;
    for (const QString& argument : arguments) {
        expected << QStringLiteral("argument ") + argument;
    }
    // The anchored pattern counts only argument notes, and the comparison also checks their order.
    QCOMPARE(outcome.notes.filter(QRegularExpression(QStringLiteral("^argument "))), expected);
}

void Win32HostTest::runsTheEngineUntilClosed()
{
    const QStringList& notes = m_plainRun.notes;
    const QString folder = windowsPath(QFileInfo(m_program).absolutePath());
    // The project folder is the data folder beside the program.
    QVERIFY(notes.contains(QStringLiteral("project ") + folder + QStringLiteral("\\data")));
    // The three plug-ins must be registered once each, in this order.
    QCOMPARE(notes.filter(QStringLiteral("plugin ")),
             (QStringList{"plugin file_selector file_selector", "plugin url_launcher url_launcher",
                          "plugin video_player video_player"}));

    // The manifest made the process per-monitor aware; the resources are in the program.
    QVERIFY(notes.contains(QStringLiteral("awareness 2")));
    // The icon group must hold every listed size.
    QVERIFY(notes.contains(QStringLiteral("icon-group 16 24 32 48 64 128 256")));
    QVERIFY(notes.contains(QStringLiteral("class-icon set")));
    QCOMPARE(notes.filter(QStringLiteral("version ")),
             (QStringList{"version FileDescription Lumbrel", "version ProductName Lumbrel",
                          "version FileVersion 1.0.0+1", "version ProductVersion 1.0.0+1",
                          "version InternalName lumbrel_desktop", "version OriginalFilename lumbrel_desktop.exe"}));

    // Each message goes to the view first, then the host acts on it.
    const qsizetype fontOffered = notes.indexOf(QStringLiteral("offered %1").arg(0x1D));
    QVERIFY(fontOffered >= 0);
    QCOMPARE(notes.value(fontOffered + 1), QStringLiteral("fonts-reloaded"));
    QVERIFY(notes.contains(QStringLiteral("offered %1").arg(0x2E0)));
    QVERIFY(notes.contains(QStringLiteral("moved window 40 50 1000 600 visible 1")));
    const QStringList client = notes.filter(QStringLiteral("moved client 0 0 "));
    QCOMPARE(client.size(), 1);
    QVERIFY(notes.contains(QStringLiteral("moved view 0 0 %1 parent 1 focus 1")
                               .arg(client.first().section(QLatin1Char(' '), 4))));

    // Closing shut the engine down before the program ended with 0.
    QCOMPARE(notes.mid(notes.size() - 2), (QStringList{"controller-destroyed", "engine-destroyed"}));
    QCOMPARE(m_plainRun.exitCode, 0);
}

void Win32HostTest::messagesTheViewAnswersStayWithIt_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("hostAction");

    QTest::newRow("font change") << 0x1D << "fonts-reloaded";
    // Both rows check first that the plain run shows the action, so its absence below is down to
    // the view.
    QTest::newRow("DPI change") << 0x2E0 << "moved window 40 50 1000 600 visible 1";
}

void Win32HostTest::messagesTheViewAnswersStayWithIt()
{
    QFETCH(int, message);
    QFETCH(QString, hostAction);

    QVERIFY(m_plainRun.notes.contains(hostAction));
    // The message number is passed as LUMBREL_STUB_TAKES, so the stub's view answers that message
    // and the host must then leave it alone.
    const Run outcome = run(96, Theme::Dark, {}, {}, QString::number(message));
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(outcome.notes.contains(QStringLiteral("offered %1").arg(message)));
    QVERIFY(!outcome.notes.contains(hostAction));
}

void Win32HostTest::failingEngineEndsWithOne_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<QStringList>("shutDown");

    // The further start-up got before failing, the more was built and so must be destroyed, e.g. a
    // failing view leaves both controller and engine to shut down.
    QTest::newRow("engine") << "engine" << QStringList{};
    QTest::newRow("view controller") << "controller" << QStringList{"engine-destroyed"};
    QTest::newRow("view") << "view" << QStringList{"controller-destroyed", "engine-destroyed"};
}

void Win32HostTest::failingEngineEndsWithOne()
{
    QFETCH(QString, failAt);
    QFETCH(QStringList, shutDown);

    const Run outcome = run(96, Theme::Dark, {}, failAt);
    QCOMPARE(outcome.exitCode, 1);
    // Exactly one failure is noted, and neither plug-ins nor a redraw follow it.
    QCOMPARE(outcome.notes.filter(QStringLiteral("failed ")).size(), 1);
    QVERIFY(outcome.notes.filter(QStringLiteral("plugin ")).isEmpty());
    QVERIFY(!outcome.notes.contains(QStringLiteral("redraw")));
    QCOMPARE(outcome.notes.filter(QStringLiteral("-destroyed")), shutDown);
}

void Win32HostTest::ownOptionsAnswerWithoutAWindow_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstLine");

    // These options are handled by the host itself, with an unknown option ending with 2.
    QTest::newRow("version") << "--version" << 0 << "lumbrel_desktop 1.0.0+1";
    QTest::newRow("help") << "-h" << 0 << "Usage: lumbrel_desktop [--help] [--version]";
    QTest::newRow("unknown") << "--fullscreen" << 2 << "lumbrel_desktop: unknown option --fullscreen";
}

void Win32HostTest::ownOptionsAnswerWithoutAWindow()
{
    QFETCH(QString, option);
    QFETCH(int, exitCode);
    QFETCH(QString, firstLine);

    const Run outcome = run(96, Theme::Dark, {option});
    QCOMPARE(outcome.exitCode, exitCode);
    // Only the first line of the combined output is compared.
    QCOMPARE(outcome.output.section(QLatin1Char('\n'), 0, 0), firstLine);
    // No notes means the stub was never started, since the log was removed before the run.
    QVERIFY(outcome.notes.isEmpty());
}

// The test itself drives no GUI, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(Win32HostTest)
#include "win32_host_test.moc"
