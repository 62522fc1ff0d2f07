// Runs the real lumbrel_desktop from a folder laid out as it is installed
// (the program, and the application library in data/app.so) and watches the
// X server while it starts, shows its window and is closed.
#include "x_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Limit in milliseconds for both finish and waitForWindow; the video test waits four times this,
// 120000 ms, for the app to walk its steps.
constexpr int startLimitMs = 30000;

// What finish gathers from one run: finished stays false when the process was still running at the
// deadline and had to be killed, and then exitCode, exitStatus, out and err keep their defaults of
// -1, CrashExit and empty.
struct Outcome
{
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
    // Counts every window mapped on the display while finish polls, from any process, because
    // finish does not filter by processOf.
    int windowsMapped = 0;
};

// A program laid out in a folder of its own, the environment it starts with,
// and the display, watched for new windows from the moment it was laid out.
struct LaidOut
{
    // QTemporaryDir removes the folder, with the copied program and data/app.so, when the LaidOut
    // goes out of scope.
    QTemporaryDir folder;
    QString program;
    // A copy of the test's own environment; layOutShown drops LUMBREL_TEST_APP from it, and tests
    // may add variables before starting.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Opened with the LaidOut; layOutShown reports false when it is not open, so a test never
    // waits on a display it cannot watch.
    XDisplay display;
};

} // namespace

// Each test copies the built program into a temporary folder, puts a chosen library at
// data/app.so, starts it with QProcess and judges it by exit code, standard output, standard error
// and the windows mapped on the X display.
class HostStartTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Each _data slot fills the rows for the test slot of the same name plus "_data"; QtTest pairs
    // them by name, so the order of declarations here does not matter.
    void startFailureEndsWithOneLineAndNoWindow_data();
    void startFailureEndsWithOneLineAndNoWindow();
    void windowAppearsAfterFirstFrameAndClosesWithZero_data();
    void windowAppearsAfterFirstFrameAndClosesWithZero();
    void stopRequestsCloseTheWindowAndExitWithZero_data();
    void stopRequestsCloseTheWindowAndExitWithZero();
    void realVideoPlaysWithoutFreezingTheWindow();
    void ownOptionsAnswerWithoutAWindow_data();
    void aSecondStartLeavesTheFirstAlone();
    void ownOptionsAnswerWithoutAWindow();

private:
    // A fresh folder with the program and, when appLibrary names one of the
    // test libraries (or raw bytes are given), data/app.so.
    QString layOut(QTemporaryDir& folder, const QString& appLibrary);
    // Lays out a test library that runs as itself; false when that fails or
    // there is no display to watch.
    bool layOutShown(LaidOut& run, const QString& appLibrary);
    // Starts the laid-out program; its first window, or 0.
    XWindowId startShown(LaidOut& run, QProcess& process, const QStringList& arguments = {});
    // Sets the environment and working folder before starting, because QProcess applies both only
    // at start.
    void start(QProcess& process, const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment);
    // Polls until the process ends or startLimitMs passes, counting mapped windows meanwhile, and
    // kills a process that outlives the limit.
    Outcome finish(QProcess& process, XDisplay& display);
    // The first window the process maps, or 0.
    XWindowId waitForWindow(QProcess& process, XDisplay& display);

    // Working folder for every started program and home of the generated video clip; made once for
    // the whole test run.
    QTemporaryDir m_scratch;
};

void HostStartTest::initTestCase()
{
    // LUMBREL_DESKTOP is a path fixed at build time; its text doubles as the failure message,
    // naming the file that is missing.
    QVERIFY2(QFile::exists(QStringLiteral(LUMBREL_DESKTOP)), LUMBREL_DESKTOP);
    QVERIFY(m_scratch.isValid());
}

QString HostStartTest::layOut(QTemporaryDir& folder, const QString& appLibrary)
{
    const QDir root(folder.path());
    const QString program = root.filePath(QStringLiteral("lumbrel_desktop"));
    // A copy, not a link: the program finds "data" beside its own file.
    if (!QFile::copy(QStringLiteral(LUMBREL_DESKTOP), program)) {
        // An empty path tells every caller that the layout failed.
        return {};
    }
    root.mkpath(QStringLiteral("data"));
    const QString target = root.filePath(QStringLiteral("data/app.so"));
    // Plain text at data/app.so, so the program finds the file but cannot load it as a library.
    if (appLibrary == QLatin1String("not-a-library")) {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write("this is not a shared library\n") < 0) {
            return {};
        }
    } else if (appLibrary == QLatin1String("test-app")) {
        QFile::copy(QStringLiteral(TEST_APP_LIBRARY), target);
    } else if (appLibrary == QLatin1String("video-app")) {
        QFile::copy(QStringLiteral(TEST_VIDEO_APP_LIBRARY), target);
    } else if (appLibrary == QLatin1String("without-entry")) {
        QFile::copy(QStringLiteral(TEST_APP_WITHOUT_ENTRY_LIBRARY), target);
    }
    return program;
}

bool HostStartTest::layOutShown(LaidOut& run, const QString& appLibrary)
{
    run.program = layOut(run.folder, appLibrary);
    // Without this variable the test library gets no mode from the test's own environment and runs
    // as itself.
    run.environment.remove(QStringLiteral("LUMBREL_TEST_APP"));
    if (run.program.isEmpty() || !run.display.isOpen()) {
        return false;
    }
    // Drains windows mapped before the program starts, so later counts and waits see only what
    // comes after.
    run.display.takeMappedWindows();
    return true;
}

XWindowId HostStartTest::startShown(LaidOut& run, QProcess& process, const QStringList& arguments)
{
    // Returns 0 both when no window appears within startLimitMs and when the program ends before
    // showing one.
    start(process, run.program, arguments, run.environment);
    return waitForWindow(process, run.display);
}

void HostStartTest::start(QProcess& process, const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    // Started from elsewhere, so that nothing depends on the current folder.
    process.setWorkingDirectory(m_scratch.path());
    process.start(program, arguments);
    // On failure the message is QProcess's own description of why the program could not start.
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
}

Outcome HostStartTest::finish(QProcess& process, XDisplay& display)
{
    Outcome outcome;
    QDeadlineTimer deadline(startLimitMs);
    // waitForFinished(20) returns true once the process has ended, so each 20 ms slice drains the
    // display, counting even windows that were mapped and closed again before the end.
    while (!deadline.hasExpired() && !process.waitForFinished(20)) {
        outcome.windowsMapped += display.takeMappedWindows().size();
    }
    // One more drain after the loop catches windows mapped during the last slice.
    outcome.windowsMapped += display.takeMappedWindows().size();
    // Still running here means the deadline passed; the process is killed and reaped so QProcess
    // is not destroyed with a live child, and finished stays false.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.finished = true;
    outcome.exitCode = process.exitCode();
    outcome.exitStatus = process.exitStatus();
    // Read only after the process has ended, so both streams are complete.
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

void HostStartTest::startFailureEndsWithOneLineAndNoWindow_data()
{
    // appLibrary picks what layOut puts at data/app.so, appMode becomes LUMBREL_TEST_APP,
    // withDisplay false strips the display variables, and reason is a fragment expected in
    // standard error.
    QTest::addColumn<QString>("appLibrary");
    QTest::addColumn<QByteArray>("appMode");
    QTest::addColumn<bool>("withDisplay");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no app.so") << QString() << QByteArray() << true
                               << QStringLiteral("cannot load data/app.so: no such file");
    // Only this prefix is compared; the rest of the line is not fixed by this test.
    QTest::newRow("app.so is not a library") << QStringLiteral("not-a-library") << QByteArray() << true
                                             << QStringLiteral("cannot load data/app.so: ");
    QTest::newRow("no entry") << QStringLiteral("without-entry") << QByteArray() << true
                              << QStringLiteral("cannot start data/app.so: it has no entry lumbrel_app_main");
    QTest::newRow("entry fails") << QStringLiteral("test-app") << QByteArrayLiteral("fail") << true
                                 << QStringLiteral("cannot start data/app.so: its entry failed with code 3");
    QTest::newRow("view with errors") << QStringLiteral("test-app") << QByteArrayLiteral("broken-qml") << true
                                      << QStringLiteral("Broken.qml:3:1: NoSuchItem is not a type");
    QTest::newRow("no root item") << QStringLiteral("test-app") << QByteArrayLiteral("no-root") << true
                                  << QStringLiteral("cannot start data/app.so: its entry set no root item");
    // A working library, but with DISPLAY and WAYLAND_DISPLAY removed the program has no display
    // to start on.
    QTest::newRow("no display") << QStringLiteral("test-app") << QByteArray() << false
                                << QStringLiteral("cannot start the UI engine: ");
}

void HostStartTest::startFailureEndsWithOneLineAndNoWindow()
{
    QFETCH(QString, appLibrary);
    QFETCH(QByteArray, appMode);
    QFETCH(bool, withDisplay);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    const QString program = layOut(folder, appLibrary);
    QVERIFY(!program.isEmpty());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inserted even for an empty appMode, so the variable is present with an empty value.
    environment.insert(QStringLiteral("LUMBREL_TEST_APP"), QString::fromLatin1(appMode));
    if (!withDisplay) {
        // Both X and Wayland variables go, so neither platform can find a display.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }

    // The test still watches its own display, to prove that no window was mapped.
    XDisplay display;
    QVERIFY(display.isOpen());
    display.takeMappedWindows();
    QProcess process;
    start(process, program, {}, environment);
    const Outcome outcome = finish(process, display);

    QVERIFY2(outcome.finished, "the program did not end");
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 1);
    const QString err = QString::fromUtf8(outcome.err);
    // Exactly one newline, and it is the last character, so standard error holds exactly one line.
    QVERIFY2(err.endsWith(QLatin1Char('\n')) && err.count(QLatin1Char('\n')) == 1, qPrintable(err));
    QVERIFY2(err.startsWith(QLatin1String("lumbrel_desktop: ")), qPrintable(err));
    QVERIFY2(err.contains(reason), qPrintable(err));
    QCOMPARE(outcome.windowsMapped, 0);
}

void HostStartTest::windowAppearsAfterFirstFrameAndClosesWithZero_data()
{
    QTest::addColumn<QString>("scaleFactor");
    QTest::addColumn<QRect>("geometry");

    // Geometry scales with the factor: at 1.5, position 10 becomes 15, 1280 x 720 becomes 1920 x
    // 1080.
    QTest::newRow("100 %") << QStringLiteral("1") << QRect(10, 10, 1280, 720);
    QTest::newRow("150 %") << QStringLiteral("1.5") << QRect(15, 15, 1920, 1080);
}

void HostStartTest::windowAppearsAfterFirstFrameAndClosesWithZero()
{
    QFETCH(QString, scaleFactor);
    QFETCH(QRect, geometry);

    LaidOut run;
    QVERIFY(layOutShown(run, QStringLiteral("test-app")));
    // Added after layOutShown and before startShown, since the environment is applied only when
    // the process starts.
    run.environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
    XDisplay& display = run.display;
    QProcess process;
    // The second argument holds a space; the expected output "alpha|two words" shows it arrives as
    // one argument.
    const XWindowId window = startShown(run, process, {QStringLiteral("alpha"), QStringLiteral("two words")});
    // On failure the message is whatever the program wrote to standard error so far.
    QVERIFY2(window != 0, process.readAllStandardError().constData());

    QCOMPARE(display.titleOf(window), QStringLiteral("Lumbrel"));
    QVERIFY(display.isViewable(window));
    QCOMPARE(display.geometryOf(window), geometry);
    // A new window takes the keyboard, so keys work before the first click.
    QTRY_VERIFY(display.hasInputFocus(window));

    // Asks for the window to close from outside, as a member's click on the close button would.
    display.requestClose(window);
    const Outcome outcome = finish(process, display);
    QVERIFY2(outcome.finished, "closing the window did not end the program");
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 0);

    // Output split into lines with empty ones skipped; each check below looks for a whole line
    // anywhere, in any order.
    const QStringList lines = QString::fromUtf8(outcome.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.contains(QStringLiteral("arguments: alpha|two words")));
    QVERIFY(lines.contains(QStringLiteral("prepared before any window: yes")));
    QVERIFY(lines.contains(QStringLiteral("first frame presented while shown: yes")));
    QVERIFY(lines.contains(QStringLiteral("frames drawn hidden: 0")));
    QVERIFY(lines.contains(
        QStringLiteral("published: lumbrel.plugin.file_selector lumbrel.plugin.url_launcher lumbrel.plugin.video_player")));
    QVERIFY(lines.contains(QStringLiteral("reachable: file_selector url_launcher video_player")));
    // The video player loads it with its first player, not at start.
    QVERIFY(lines.contains(QStringLiteral("QtMultimedia loaded: no")));
    QVERIFY(lines.contains(QStringLiteral("window closed")));
}

void HostStartTest::stopRequestsCloseTheWindowAndExitWithZero_data()
{
    QTest::addColumn<int>("signal");
    // Stored as int because QtTest needs a registered column type; each row sends one stop signal.
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void HostStartTest::stopRequestsCloseTheWindowAndExitWithZero()
{
    QFETCH(int, signal);
    LaidOut run;
    QVERIFY(layOutShown(run, QStringLiteral("test-app")));
    QProcess process;
    QVERIFY2(startShown(run, process) != 0, process.readAllStandardError().constData());

    // ::kill sends the signal straight to the child's process id; 0 means it was delivered.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    const Outcome outcome = finish(process, run.display);
    QVERIFY2(outcome.finished, "the stop request did not end the program");
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 0);
    // Closed as by the member, so what is kept at closing is kept.
    QVERIFY2(outcome.out.contains("window closed\n"), outcome.out.constData());
}

XWindowId HostStartTest::waitForWindow(QProcess& process, XDisplay& display)
{
    XWindowId window = 0;
    QDeadlineTimer deadline(startLimitMs);
    // Stops at the first window found, at the deadline, or when the process ends, which leaves
    // window at 0.
    while (window == 0 && !deadline.hasExpired() && !process.waitForFinished(20)) {
        for (XWindowId mapped : display.takeMappedWindows()) {
            // Windows of other processes are skipped; when one drain returns several of this
            // process's windows, the last one wins.
            if (display.processOf(mapped) == process.processId()) {
                window = mapped;
            }
        }
    }
    return window;
}

void HostStartTest::realVideoPlaysWithoutFreezingTheWindow()
{
    // Three seconds of picture and sound, as an uploaded post carries them.
    const QString clip = QDir(m_scratch.path()).filePath(QStringLiteral("clip.mp4"));
    // Needs ffmpeg on the path; it writes a three-second clip into the scratch folder, overwriting
    // any earlier one because of -y.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=25"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440"), QStringLiteral("-t"), QStringLiteral("3"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), clip});
    // Generous 60000 ms limit, separate from startLimitMs, because encoding can be slow.
    QVERIFY2(ffmpeg.waitForFinished(60000), "ffmpeg did not finish");
    QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());

    LaidOut run;
    QVERIFY(layOutShown(run, QStringLiteral("video-app")));
    // The video test library reads the clip's path from this variable.
    run.environment.insert(QStringLiteral("LUMBREL_TEST_CLIP"), clip);
    XDisplay& display = run.display;
    QProcess process;
    const XWindowId window = startShown(run, process);
    QVERIFY2(window != 0, process.readAllStandardError().constData());

    // The app walks its steps by itself; a frozen window never gets there.
    QByteArray out;
    QDeadlineTimer deadline(4 * startLimitMs);
    // Reads standard output in 50 ms slices until "playing again" shows up, the process ends, or
    // 120000 ms pass.
    while (!out.contains("playing again") && !deadline.hasExpired() && !process.waitForFinished(50)) {
        out += process.readAllStandardOutput();
    }
    // One more read after the loop, for output written in the last slice or just before exit.
    out += process.readAllStandardOutput();
    const bool reached = out.contains("playing again");
    // Killed only when it is still running without having reached the step, so the later close is
    // tested only on a live program.
    if (!reached && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    // On failure the message shows all standard output collected so far plus standard error.
    QVERIFY2(reached, (out + process.readAllStandardError()).constData());
    QVERIFY(out.contains("position advanced"));
    QVERIFY(out.contains("timer fired while playing"));
    QVERIFY(out.contains("click landed"));

    // Closed while the video plays.
    display.requestClose(window);
    Outcome outcome = finish(process, display);
    QVERIFY2(outcome.finished, "closing the window did not end the program");
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    // QVERIFY2 rather than QCOMPARE so that a nonzero exit shows both earlier and final output.
    QVERIFY2(outcome.exitCode == 0, (out + outcome.out + outcome.err).constData());
}


void HostStartTest::ownOptionsAnswerWithoutAWindow_data()
{
    // exitCode is the expected code (2 for an unknown option); out is an expected prefix of
    // standard output and err a fragment of standard error, and an empty expectation means the
    // stream must be empty.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("version") << QStringList{"--version"} << 0 << QStringLiteral("lumbrel_desktop 1.0.0+1\n") << QString();
    QTest::newRow("help wins over what follows")
        << QStringList{"alpha", "--help", "--bogus"} << 0 << QStringLiteral("Usage: lumbrel_desktop") << QString();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QString()
                                    << QStringLiteral("lumbrel_desktop: unknown option --bogus\nUsage: lumbrel_desktop");
    // Qt's own options such as -platform offscreen and -reverse are let through, and --version
    // after them is still answered.
    QTest::newRow("the toolkit's options pass") << QStringList{"-platform", "offscreen", "-reverse", "--version"} << 0
                                                << QStringLiteral("lumbrel_desktop 1.0.0+1\n") << QString();
    // -x is not one of the toolkit's options, so this row expects exit code 2 even though
    // --version follows.
    QTest::newRow("unknown short option") << QStringList{"-x", "--version"} << 2 << QString()
                                          << QStringLiteral("unknown option -x");
}

// The program's own options are answered before any engine or window.
void HostStartTest::ownOptionsAnswerWithoutAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir folder;
    const QString program = layOut(folder, QStringLiteral("test-app"));
    QVERIFY(!program.isEmpty());
    XDisplay display;
    QVERIFY(display.isOpen());
    display.takeMappedWindows();
    QProcess process;
    // The plain system environment, so the library runs with whatever LUMBREL_TEST_APP the test
    // itself was given.
    start(process, program, arguments, QProcessEnvironment::systemEnvironment());
    const Outcome outcome = finish(process, display);

    QVERIFY2(outcome.finished, "the program did not end");
    QCOMPARE(outcome.exitCode, exitCode);
    // No window mapped by any process while the program answered.
    QCOMPARE(outcome.windowsMapped, 0);
    QVERIFY2(out.isEmpty() ? outcome.out.isEmpty() : QString::fromUtf8(outcome.out).startsWith(out),
             outcome.out.constData());
    QVERIFY2(err.isEmpty() ? outcome.err.isEmpty() : QString::fromUtf8(outcome.err).contains(err),
             outcome.err.constData());
}

// A second start while the program runs opens nothing and ends; once the
// first has ended, the next start is a full one again.
void HostStartTest::aSecondStartLeavesTheFirstAlone()
{
    LaidOut run;
    QVERIFY(layOutShown(run, QStringLiteral("test-app")));
    XDisplay& display = run.display;

    QProcess first;
    const XWindowId window = startShown(run, first);
    QVERIFY2(window != 0, first.readAllStandardError().constData());

    QProcess second;
    // Same program and environment as the first, while the first still runs.
    start(second, run.program, {}, run.environment);
    const Outcome secondOutcome = finish(second, display);
    QVERIFY2(secondOutcome.finished, "the second start did not end");
    QCOMPARE(secondOutcome.exitCode, 0);
    QCOMPARE(secondOutcome.windowsMapped, 0);
    // The second start must not have stopped the first, nor hidden its window.
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(display.isViewable(window));

    display.requestClose(window);
    QCOMPARE(finish(first, display).exitCode, 0);

    // A third start after the first has ended must show a window again.
    QProcess third;
    const XWindowId again = startShown(run, third);
    QVERIFY2(again != 0, third.readAllStandardError().constData());
    display.requestClose(again);
    QCOMPARE(finish(third, display).exitCode, 0);
}

// A non-GUI test application: the test only drives processes and watches the X display through
// XDisplay.
QTEST_GUILESS_MAIN(HostStartTest)
#include "host_start_test.moc"
