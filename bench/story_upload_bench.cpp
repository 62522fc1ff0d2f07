// Resident memory while a 1 GiB video goes up as a story.
//
// Starts lumbrel-server with the demo content on a loopback port, signs the
// application in as the demo member, drops a 1 GiB video (a real short clip,
// padded to size) on the story composer's controller and shares it, sampling
// the resident memory while the body goes out. Prints the figure before the
// upload, the peak during it and the growth, and checks that the server kept
// the whole file with a poster. Exits 1 when the growth is over the budget or
// the story did not arrive whole.
//
// The composer's page is not shown: what it draws does not touch the upload,
// and a software-rendered window would only slow the body down (the network
// stack reads it on the UI thread).
#include "app_harness.h"
#include "process_memory.h"
#include "screens/new_story_screen.h"
#include "server_process.h"
#include "store/session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

constexpr qint64 kVideoBytes = qint64(1) << 30;
constexpr double kBudgetMb = 16.0;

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
    NewStoryController story;
    story.setProperty("service", QVariant::fromValue(harness.root()->service()));
    story.setProperty("session", QVariant::fromValue(session));
    story.addDropped({QUrl::fromLocalFile(video)});
    if (!story.fileIsVideo())
        return fail("the dropped video was not taken");
    QTest::qWait(1000);

    const double before = residentMb();
    double peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = qMax(peak, residentMb()); });
    sampler.start(10);
    resetPeak();
    bool shared = false;
    QObject::connect(&story, &NewStoryController::shared, [&shared] { shared = true; });
    QElapsedTimer clock;
    clock.start();
    await(story.runShare(QStringLiteral("A long walk")));
    const double seconds = clock.elapsed() / 1000.0;
    sampler.stop();
    peak = qMax(peak, qMax(residentMb(), residentMb("VmHWM:")));
    if (!shared)
        return fail("the upload failed:", story.error() + QLatin1Char('\n') + server.logTail());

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
