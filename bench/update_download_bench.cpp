// Resident memory and speed of an update's download.
//
// Serves a 200 MB signed archive from a loopback HTTP server on a thread of
// its own, downloads it through the application's update download (which
// streams it to disk and checks its SHA-256 and signature), and samples the
// resident memory meanwhile. Downloads the same address with curl for the
// speed to compare with (or, without curl, with a plain Qt download to
// nowhere, and says so). Each side runs three times; the best time counts.
// Prints the figures and exits 1 when the memory grows by more than 16 MiB or
// the download is slower than 0.8 times the other.
#include "link/vonu_release_trust.h"
#include "process_memory.h"
#include "link/vonu_update.h"
#include "process_tuning.h"
#include "release_signing.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <httplib.h>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

constexpr qint64 kArchiveBytes = 200'000'000;
constexpr double kMemoryBudgetMb = 16.0;
constexpr double kSpeedBudget = 0.8;
// Taken in turns with the other download, so that both meet the same load.
constexpr int kRuns = 5;

// Random bytes, as a compressed archive is; gives their digest.
QByteArray writeArchive(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    VonuDigest digest;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < kArchiveBytes; written += piece.size()) {
        piece.resize(int(qMin<qint64>(piece.size(), kArchiveBytes - written)));
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        file.write(piece);
        digest.add(piece);
    }
    return digest.result();
}

// Serves `path` at /lumbrel-2.zip, read from disk piece by piece.
class ArchiveServer {
public:
    explicit ArchiveServer(std::string path) : m_path(std::move(path))
    {
        m_server.Get("/lumbrel-2.zip", [this](const httplib::Request&, httplib::Response& res) {
            auto in = std::make_shared<std::ifstream>(m_path, std::ios::binary);
            res.set_content_provider(size_t(kArchiveBytes), "application/octet-stream",
                                     [in](size_t offset, size_t length, httplib::DataSink& sink) {
                                         static thread_local std::vector<char> buffer(1 << 18);
                                         in->seekg(std::streamoff(offset));
                                         in->read(buffer.data(), std::streamsize(std::min(length, buffer.size())));
                                         sink.write(buffer.data(), size_t(in->gcount()));
                                         return in->gcount() > 0;
                                     });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ArchiveServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/lumbrel-2.zip").arg(m_port); }

private:
    std::string m_path;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Seconds curl takes to save the address to a file.
double curlSeconds(const QString& url, const QString& file)
{
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("/usr/bin/curl"), {"-s", "-f", "-o", file, url});
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0)
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    QFile::remove(file);
    return seconds;
}

// Seconds a plain Qt download takes, reading and dropping the body.
double plainSeconds(QNetworkAccessManager& network, const QString& url)
{
    QElapsedTimer timer;
    timer.start();
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply] { reply->readAll(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError ? timer.nsecsElapsed() / 1e9 : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // As the application runs: its memory settings shape what a download keeps.
    tuneProcessMemory();
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("served.zip"));
    const QByteArray digest = writeArchive(source);
    if (digest.isEmpty()) {
        std::fprintf(stderr, "cannot write the archive\n");
        return 1;
    }
    ArchiveServer server(source.toStdString());
    const TestReleaseKey key;

    VonuUpdate update;
    update.app.id = QStringLiteral("lumbrel");
    update.build = appBuild + 1;
    update.size = kArchiveBytes;
    update.zip = server.url();
    update.digest = QString::fromLatin1(digest.toHex());
    update.sig = key.signDigest(digest);
    VonuUpdates updates(nullptr, nullptr, nullptr);
    VonuUpdateSystem system = VonuUpdateSystem::standard();
    system.releaseKey = key.publicKey();
    system.folder = work.filePath(QStringLiteral("updates"));
    updates.setSystem(system);
    const QString target = system.folder + QStringLiteral("/lumbrel-2.zip");

    const bool haveCurl = QFile::exists(QStringLiteral("/usr/bin/curl"));
    QNetworkAccessManager network;
    double appBest = 0;
    double otherBest = 0;
    double plainBest = 0;
    double growthMb = 0;
    const double before = residentMb();
    for (int run = 0; run < kRuns; ++run) {
        QFile::remove(target);
        resetPeak();
        double sampledPeak = residentMb();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&sampledPeak] { sampledPeak = qMax(sampledPeak, residentMb()); });
        sampler.start(20);
        QElapsedTimer timer;
        timer.start();
        const auto archive = await(updates.download(update));
        const double seconds = timer.nsecsElapsed() / 1e9;
        sampler.stop();
        if (!archive || QFileInfo(*archive).size() != kArchiveBytes) {
            std::fprintf(stderr, "the download did not give the archive\n");
            return 1;
        }
        const double peak = qMax(sampledPeak, residentMb("VmHWM:"));
        growthMb = qMax(growthMb, peak - before);
        appBest = run == 0 ? seconds : qMin(appBest, seconds);

        const double otherSeconds = haveCurl ? curlSeconds(server.url(), work.filePath(QStringLiteral("curl.zip")))
                                             : plainSeconds(network, server.url());
        if (otherSeconds <= 0) {
            std::fprintf(stderr, "the comparison download failed\n");
            return 1;
        }
        otherBest = run == 0 ? otherSeconds : qMin(otherBest, otherSeconds);
        std::printf("run %d: app %.2f s (resident at the peak %.1f MB), other %.2f s\n", run + 1, seconds, peak,
                    otherSeconds);
    }
    // For the record, after the memory was measured (it buffers freely): what
    // Qt's network stack alone takes, body dropped.
    for (int run = 0; run < kRuns; ++run) {
        const double plain = plainSeconds(network, server.url());
        plainBest = run == 0 ? plain : qMin(plainBest, plain);
    }
    const char* other = haveCurl ? "curl to a file" : "a plain Qt download to nowhere (no curl here)";
    const double mbPerSecond = kArchiveBytes / 1e6 / appBest;
    const double ratio = otherBest / appBest;
    std::printf("archive: %.0f MB\n", kArchiveBytes / 1e6);
    std::printf("app download, best of %d: %.2f s (%.0f MB/s), checked and kept\n", kRuns, appBest, mbPerSecond);
    std::printf("%s, best of %d: %.2f s\n", other, kRuns, otherBest);
    std::printf("a plain Qt download to nowhere, best of %d: %.2f s\n", kRuns, plainBest);
    std::printf("speed: %.2f times the other (budget: at least %.1f)\n", ratio, kSpeedBudget);
    std::printf("resident memory: %.1f MB before the first download, growth at the peak %.1f MB (budget: %.0f MiB)\n",
                before, growthMb, kMemoryBudgetMb);
    const bool ok = growthMb <= kMemoryBudgetMb * 1.048576 && ratio >= kSpeedBudget;
    std::printf("%s\n", ok ? "within budget" : "OVER BUDGET");
    return ok ? 0 : 1;
}
