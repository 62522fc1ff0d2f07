// The three plug-ins as the application meets them: registered by the host's
// functions, found on the QML engine through their interfaces.
#include "file_selector_plugin.h"
#include "lumbrel_engine_plugin.h"
#include "lumbrel_plugins/file_selector.h"
#include "lumbrel_plugins/plugin_lookup.h"
#include "lumbrel_plugins/url_launcher.h"
#include "lumbrel_plugins/video_player.h"
#include "test_engine.h"
#include "url_launcher_plugin.h"
#include "video_player_plugin.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QVideoSink>
#include <QtTest>

#include <optional>

using lumbrel::plugins::findPlugin;

namespace {

// Limit in milliseconds for opening, playing and looping the test clip.
constexpr int mediaLimitMs = 15000;

// Stands in for the system's handler of one URL scheme.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the handler, in order.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Records the file selector's answers: calls counts them, and paths and error hold the latest one.
struct Selection
{
    int calls = 0;
    QStringList paths;
    QString error;

    // The callback captures this, so the Selection must outlive the request; each call overwrites
    // paths and error.
    FileSelectorInterface::Done recorder()
    {
        return [this](const QStringList& chosen, const QString& why) {
            ++calls;
            paths = chosen;
            error = why;
        };
    }
};

} // namespace

// Each test gets a fresh engine from init with the three plug-ins registered and found again
// through findPlugin; cleanup drops them.
class PluginsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void urlLauncherHandsAbsoluteAddressesToTheSystem();

    void fileSelectorAsksWithTheRequestAndReturnsTheChoice();
    void fileSelectorCancelledGivesNoFiles();
    void fileSelectorAnswersASecondRequestWithAnError();
    void fileSelectorWithoutWindowAnswersWithAnError();

    void videoOpensAndPlaysToTheEnd();
    void videoLoopsWhenAsked();
    void videoThatCannotOpenFailsOnce();
    void releasedVideoCallsNothingBack();

private:
    // The selector's dialog, found by object name among the plug-in's children; null when the
    // plug-in is not a QObject or has no dialog open.
    QObject* fileDialog() const;
    // Creates a player for url and starts initialise; *outcome receives the result and must
    // outlive the player.
    std::unique_ptr<VideoPlayer> openVideo(const QUrl& url, std::optional<bool>* outcome);

    // Holds the generated clip and files made by tests, shared by every test in the run.
    QTemporaryDir m_media;
    QString m_clip;
    std::unique_ptr<TestEngine> m_engine;
    // These three point into plug-ins owned through m_engine and are cleared in cleanup before the
    // engine goes.
    FileSelectorInterface* m_files = nullptr;
    UrlLauncherInterface* m_urls = nullptr;
    VideoPlayerInterface* m_videos = nullptr;
};

// Two seconds at 25 frames per second gives a 50-frame clip, made once and shared by the video
// tests.
void PluginsTest::initTestCase()
{
    // Two seconds of 160 x 120 picture, no sound, as posts carry them.
    m_clip = QDir(m_media.path()).filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=25"), QStringLiteral("-t"),
                  QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), m_clip});
    QVERIFY2(ffmpeg.waitForFinished(60000), "ffmpeg did not finish");
    QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());
}

void PluginsTest::init()
{
    m_engine = std::make_unique<TestEngine>();
    QVERIFY2(m_engine->isRunning(), qPrintable(m_engine->failure()));
    // Each plug-in gets its own registrar, named after it, from the same engine.
    FileSelectorPluginRegister(LumbrelEngineGetPluginRegistrar(m_engine->engine(), "file_selector"));
    UrlLauncherPluginRegister(LumbrelEngineGetPluginRegistrar(m_engine->engine(), "url_launcher"));
    VideoPlayerPluginRegister(LumbrelEngineGetPluginRegistrar(m_engine->engine(), "video_player"));
    m_files = findPlugin<FileSelectorInterface>(m_engine->qmlEngine());
    m_urls = findPlugin<UrlLauncherInterface>(m_engine->qmlEngine());
    m_videos = findPlugin<VideoPlayerInterface>(m_engine->qmlEngine());
    // All three must be found on the QML engine, or every test would fail on a null interface.
    QVERIFY(m_files && m_urls && m_videos);
}

void PluginsTest::cleanup()
{
    // Cleared before the engine is destroyed, so no pointer outlives the plug-ins.
    m_files = nullptr;
    m_urls = nullptr;
    m_videos = nullptr;
    m_engine.reset();
}

void PluginsTest::urlLauncherHandsAbsoluteAddressesToTheSystem()
{
    UrlRecorder system;
    // Routes the lumbrel-test scheme to the recorder, so launching it reaches the test rather than
    // the system.
    QDesktopServices::setUrlHandler(QStringLiteral("lumbrel-test"), &system, "open");
    const QUrl post(QStringLiteral("lumbrel-test://posts/7?from=feed"));

    QVERIFY(m_urls->launch(post));
    // A relative address and an empty URL are refused with false and must not reach the handler.
    QVERIFY(!m_urls->launch(QUrl(QStringLiteral("posts/7"))));
    QVERIFY(!m_urls->launch(QUrl()));

    // Removed before the comparison so a failed check does not leave the handler installed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("lumbrel-test"));
    QCOMPARE(system.opened, QList<QUrl>{post});
}

QObject* PluginsTest::fileDialog() const
{
    // dynamic_cast because the interface pointer does not itself expose QObject.
    auto* plugin = dynamic_cast<QObject*>(m_files);
    return plugin ? plugin->findChild<QObject*>(QStringLiteral("lumbrelFileSelectorDialog")) : nullptr;
}

void PluginsTest::fileSelectorAsksWithTheRequestAndReturnsTheChoice()
{
    // The window is shown and exposed first, so the dialog has a parent window to open over.
    LumbrelViewShow(m_engine->view());
    QVERIFY(QTest::qWaitForWindowExposed(m_engine->window(), 20000));
    QFile picture(QDir(m_media.path()).filePath(QStringLiteral("beach.png")));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();

    Selection selection;
    const QStringList filters{QStringLiteral("Pictures (*.png *.jpg)"), QStringLiteral("Videos (*.mp4)")};
    // The third field true asks for several files, giving fileMode 1 below.
    m_files->openFiles({QStringLiteral("Choose photos"), filters, true}, selection.recorder());
    QObject* dialog = fileDialog();
    QVERIFY(dialog);
    // Polled, because the dialog becomes visible only after the event loop runs.
    QTRY_VERIFY(dialog->property("visible").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Choose photos"));
    QCOMPARE(dialog->property("nameFilters").toStringList(), filters);
    QCOMPARE(dialog->property("fileMode").toInt(), 1); // FileDialog.OpenFiles
    QCOMPARE(dialog->property("parentWindow").value<QWindow*>(), m_engine->window());

    // Where the member's click on a file lands in Qt Quick's own selector.
    QObject* shown = nullptr;
    // Every child of the window is searched; if several inherit QQuickFileDialogImpl, the last one
    // wins.
    for (QObject* child : m_engine->window()->findChildren<QObject*>()) {
        if (child->inherits("QQuickFileDialogImpl")) {
            shown = child;
        }
    }
    QVERIFY(shown);
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(m_media.path()));
    QVERIFY(shown->setProperty("selectedFile", QUrl::fromLocalFile(picture.fileName())));
    // Accepting the dialog answers the request with the selected file.
    QMetaObject::invokeMethod(dialog, "accept");
    // Polled, because the answer arrives through the event loop.
    QTRY_COMPARE(selection.calls, 1);
    QCOMPARE(selection.paths, QStringList{picture.fileName()});
    QCOMPARE(selection.error, QString());
}

void PluginsTest::fileSelectorCancelledGivesNoFiles()
{
    LumbrelViewShow(m_engine->view());
    QVERIFY(QTest::qWaitForWindowExposed(m_engine->window(), 20000));
    Selection selection;
    m_files->openFiles({QStringLiteral("Choose a photo"), {}, false}, selection.recorder());
    QObject* dialog = fileDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->property("fileMode").toInt(), 0); // FileDialog.OpenFile
    QTRY_VERIFY(dialog->property("visible").toBool());

    // Rejecting stands for cancel: the answer has no paths and an empty error, which tells it
    // apart from a failure.
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_COMPARE(selection.calls, 1);
    QCOMPARE(selection.paths, QStringList());
    QCOMPARE(selection.error, QString());
    // The next request gets a selector again.
    m_files->openFiles({}, selection.recorder());
    // A new dialog object, not the one that was rejected.
    QTRY_VERIFY(fileDialog() && fileDialog() != dialog);
}

void PluginsTest::fileSelectorAnswersASecondRequestWithAnError()
{
    LumbrelViewShow(m_engine->view());
    QVERIFY(QTest::qWaitForWindowExposed(m_engine->window(), 20000));
    Selection first;
    Selection second;
    m_files->openFiles({}, first.recorder());
    // A second request while the first dialog is open.
    m_files->openFiles({}, second.recorder());
    // Right after the call nothing has arrived yet; the error comes later through the event loop.
    QCOMPARE(second.calls, 0);
    QTRY_COMPARE(second.calls, 1);
    QVERIFY(!second.error.isEmpty());
    // The first request stays unanswered, its dialog still open.
    QCOMPARE(first.calls, 0);
}

void PluginsTest::fileSelectorWithoutWindowAnswersWithAnError()
{
    QTemporaryDir folder;
    // An engine created through the C functions with a generated project and no view, so there is
    // no window to open a dialog on.
    const QByteArray project = TestEngine::makeProject(folder).toUtf8();
    QVERIFY(!project.isEmpty());
    LumbrelEngineProject properties;
    // project_path points into project, which must stay alive until the engine has been created.
    properties.project_path = project.constData();
    LumbrelEngineRef engine = LumbrelEngineCreate(properties);
    QVERIFY2(engine, LumbrelLastError());
    LumbrelPluginRegistrarRef registrar = LumbrelEngineGetPluginRegistrar(engine, "file_selector");
    FileSelectorPluginRegister(registrar);
    auto* files = findPlugin<FileSelectorInterface>(LumbrelPluginRegistrarGetQmlEngine(registrar));
    QVERIFY(files);

    Selection selection;
    files->openFiles({}, selection.recorder());
    // The error is not delivered inside openFiles but later through the event loop.
    QCOMPARE(selection.calls, 0);
    QTRY_COMPARE(selection.calls, 1);
    QVERIFY(!selection.error.isEmpty());
    QVERIFY(selection.paths.isEmpty());
    LumbrelEngineDestroy(engine);
}

std::unique_ptr<VideoPlayer> PluginsTest::openVideo(const QUrl& url, std::optional<bool>* outcome)
{
    // The lambda keeps only the outcome pointer; qFatal stops the whole run if initialise reports
    // more than once.
    std::unique_ptr<VideoPlayer> player = m_videos->createPlayer(url);
    player->initialise([outcome](bool ok) {
        if (outcome->has_value()) {
            qFatal("initialise reported twice");
        }
        *outcome = ok;
    });
    return player;
}

void PluginsTest::videoOpensAndPlaysToTheEnd()
{
    // Declared first so that they outlive the player.
    QVideoSink sink;
    QList<VideoPlayer::State> states;
    std::optional<bool> opened;
    std::unique_ptr<VideoPlayer> player = openVideo(QUrl::fromLocalFile(m_clip), &opened);
    player->setVideoSink(&sink);
    // A state is recorded only when it differs from the last one, so repeated notices of one state
    // add nothing.
    player->setListener([&] {
        if (states.isEmpty() || states.last() != player->state()) {
            states.append(player->state());
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), mediaLimitMs);
    QVERIFY2(*opened, qPrintable(player->errorText()));
    QCOMPARE(player->state(), VideoPlayer::State::Ready);
    // Within 100 ms of the clip's 2000: 1960 passes, 2150 fails.
    QVERIFY2(qAbs(player->durationMs() - 2000) <= 100, QByteArray::number(player->durationMs()));

    player->setVolume(0.25);
    QCOMPARE(player->volume(), 0.25);
    // Volume is clamped to the range 0 to 1, so 3 reads back as 1.0.
    player->setVolume(3);
    QCOMPARE(player->volume(), 1.0);

    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(player->state(), VideoPlayer::State::Completed, mediaLimitMs);
    // Matches the 160 x 120 clip made in initTestCase.
    QCOMPARE(player->size(), QSize(160, 120));
    QVERIFY(player->hasPicture());
    QVERIFY(states.contains(VideoPlayer::State::Playing));
    QCOMPARE(states.last(), VideoPlayer::State::Completed);
    QCOMPARE(player->errorText(), QString());
}

void PluginsTest::videoLoopsWhenAsked()
{
    std::optional<bool> opened;
    std::unique_ptr<VideoPlayer> player = openVideo(QUrl::fromLocalFile(m_clip), &opened);
    QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), mediaLimitMs);
    QVERIFY2(*opened, qPrintable(player->errorText()));
    player->setLooping(true);
    QVERIFY(player->isLooping());

    // Started near the end, a looping video comes round to the start again.
    player->seekTo(1500);
    player->play();
    bool completed = false;
    // Set after play; completed latches true once any notice shows Completed.
    player->setListener([&] { completed = completed || player->state() == VideoPlayer::State::Completed; });
    QTRY_VERIFY_WITH_TIMEOUT(player->state() == VideoPlayer::State::Playing && player->positionMs() >= 1500,
                             mediaLimitMs);
    // A position back under 1000 ms after being past 1500 means playback wrapped to the start.
    QTRY_VERIFY_WITH_TIMEOUT(player->positionMs() > 0 && player->positionMs() < 1000, mediaLimitMs);
    QVERIFY(!completed);
    QCOMPARE(player->state(), VideoPlayer::State::Playing);
}

void PluginsTest::videoThatCannotOpenFailsOnce()
{
    std::optional<bool> opened;
    const QString missing = QDir(m_media.path()).filePath(QStringLiteral("missing.mp4"));
    std::unique_ptr<VideoPlayer> player = openVideo(QUrl::fromLocalFile(missing), &opened);
    int reportsInError = 0;
    // Counts each notice received while the player is in the Error state.
    player->setListener([&] { reportsInError += player->state() == VideoPlayer::State::Error ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), mediaLimitMs);
    QCOMPARE(*opened, false);
    QCOMPARE(player->state(), VideoPlayer::State::Error);
    QVERIFY(!player->errorText().isEmpty());
    // The backend reports one failure twice; a second initialise call learns
    // the outcome without opening again.
    QTest::qWait(200);
    QCOMPARE(reportsInError, 1);
    std::optional<bool> again;
    // Checked straight after the call with no waiting, so the stored result must be reported
    // before initialise returns.
    player->initialise([&again](bool ok) { again = ok; });
    QCOMPARE(again, std::optional<bool>(false));
}

void PluginsTest::releasedVideoCallsNothingBack()
{
    std::optional<bool> opened;
    std::unique_ptr<VideoPlayer> player = openVideo(QUrl::fromLocalFile(m_clip), &opened);
    QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), mediaLimitMs);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->positionMs() > 0, mediaLimitMs);

    int calls = 0;
    player->setListener([&calls] { ++calls; });
    // At least one notice while playing shows the listener works before release.
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, mediaLimitMs);
    player->release();
    // Reset after release, so only notices that come later are counted.
    calls = 0;
    QTest::qWait(300);
    QCOMPARE(calls, 0);
    // After release the position reads 0.
    QCOMPARE(player->positionMs(), 0);
    player->play(); // inert, and harmless
    // The player is destroyed here, before opened, whose address its initialise callback holds.
    player.reset();
}

// A GUI application, needed for the windows, the dialog and video output.
QTEST_MAIN(PluginsTest)
#include "plugins_test.moc"
