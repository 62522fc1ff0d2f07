// Resident memory while a 1 GiB video goes up as a story.
//
// Starts lumbrel-server with the demo content on a loopback port, signs the
// application in as the demo member, shows the story composer, drops a 1 GiB
// video on it (a real short clip, padded to size) and presses "Share to
// story", sampling the resident memory while the body goes out. Prints the
// figure before the upload, the peak during it and the growth, and checks
// that the server kept the whole file with a poster. Exits 1 when the growth
// is over the budget or the story did not arrive whole.
#include "app_harness.h"
#include "screens/new_story_screen.h"
#include "server_process.h"
#include "store/session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

constexpr qint64 kVideoBytes = qint64(1) << 30;
constexpr double kBudgetMb = 16.0;

double residentMb(const char* field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Starts the kernel's peak figure (VmHWM) again from the present one.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A two-second clip that players and the server's poster maker read, padded
// with zeros (a sparse file) to `bytes`.
bool makeVideo(const QString& path, qint64 bytes)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc=size=640x360:rate=25", "-t", "2", "-pix_fmt", "yuv420p",
                                            "-movflags", "+faststart", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return false;
    QFile video(path);
    return video.open(QIODevice::ReadWrite) && video.resize(bytes);
}

// Drags the file from outside over the composer and drops it, as from a file manager.
void drop(AppHarness& harness, const QString& path)
{
    auto* area = harness.find(QStringLiteral("storyDropArea"));
    const QPoint at = area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&harness.view(), &enter);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&harness.view(), &dropped);
}

int fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir work;
    const QString video = work.filePath(QStringLiteral("walk.mp4"));
    if (!makeVideo(video, kVideoBytes))
        return fail("could not make the video (is ffmpeg installed?)");

    ServerProcess server;
    if (!server.started())
        return fail("lumbrel-server did not start:", server.logTail());
    AppHarness harness(server.origin());
    Session* session = harness.root()->session();
    const LoginResult signedIn = await(session->login(QStringLiteral("demo"), QStringLiteral("lumbrel-demo")));
    if (!signedIn.ok)
        return fail("could not sign in:", signedIn.error.value_or(QString()));
    if (!harness.show(QStringLiteral("NewStoryScreen.qml")))
        return fail("the story composer did not show");
    auto* story = harness.view().rootObject()->findChild<NewStoryController*>();
    drop(harness, video);
    if (!story || !story->fileIsVideo())
        return fail("the dropped video was not taken");
    QTest::qWait(1000);

    const double before = residentMb();
    double peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = qMax(peak, residentMb()); });
    sampler.start(10);
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    if (!harness.click(harness.find(QStringLiteral("shareButton"))))
        return fail("could not press the share button");
    if (!QTest::qWaitFor([story] { return story->busy(); }, 5000)
        || !QTest::qWaitFor([story] { return !story->busy(); }, 600000))
        return fail("the upload did not start or did not end");
    const double seconds = clock.elapsed() / 1000.0;
    sampler.stop();
    peak = qMax(peak, qMax(residentMb(), residentMb("VmHWM:")));
    if (!story->error().isEmpty())
        return fail("the upload failed:", story->error() + QLatin1Char('\n') + server.logTail());

    // The server keeps the whole file, with a poster of its first frame.
    const StorySet mine = await(harness.root()->service()->stories(QStringLiteral("demo")));
    if (mine.items.isEmpty() || !mine.items.last().isVideo())
        return fail("the story is not listed as a video");
    const QString stored
        = QStringLiteral(LUMBREL_E2E_MEDIA_DIR) + QUrl(mine.items.last().media).path().mid(qstrlen("/media"));
    const qint64 storedBytes = QFileInfo(stored).size();
    const bool poster = QFileInfo::exists(stored + QStringLiteral(".jpg"));
    // The media folder is shared with the end-to-end tests: the gigabyte goes.
    QFile::remove(stored);
    QFile::remove(stored + QStringLiteral(".jpg"));

    const double growth = peak - before;
    std::printf("story upload of %lld MiB in %.1f s (%.0f MiB/s)\n", kVideoBytes >> 20, seconds,
                (kVideoBytes >> 20) / qMax(seconds, 0.001));
    std::printf("resident memory: %.1f MiB before, %.1f MiB peak, growth %.1f MiB (budget %.0f MiB)\n", before,
                peak, growth, kBudgetMb);
    std::printf("stored on the server: %lld bytes, poster %s\n", storedBytes, poster ? "made" : "missing");
    if (storedBytes != kVideoBytes || !poster)
        return fail("the server did not keep the whole video and its poster");
    return growth <= kBudgetMb ? 0 : fail("over budget");
}
