// Cold start: from starting the program to its first frame on screen.
//
// Starts, in turns, a bare Qt Quick window (this program with --bare) and
// lumbrel_desktop with no one signed in, each with a fresh home, and reads the
// stages they print (LUMBREL_BENCH_MARKERS) against the moment each was
// started. Prints the medians of every stage, and the ratio of the time to
// the first frame that shows the sign-in screen to the bare window's first
// frame; exits 1 when that ratio is over the budget.
#include "bare_window.h"
#include "start_markers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr double kBudgetRatio = 1.5;
constexpr int kDefaultRuns = 15;
constexpr int kStartLimitMs = 30000;
constexpr char kBareStage[] = "first frame";
constexpr char kSignInStage[] = "sign-in frame";
// The stages lumbrel_desktop reports, in the order they come.
const std::vector<QByteArray> kAppStages = {"prepare", "catalogue loaded", "entry", "view compiled", "view loaded", "first frame", kSignInStage};

int bare(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    markFrameShowing(&view, QString(), kBareStage);
    showBareWindow(view);
    return app.exec();
}

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

using Stages = std::map<QByteArray, double>;

// Runs `program` until it reports `lastStage`; the time of each stage it
// reported on the way, in ms since it was started. None when it never got there.
std::optional<Stages> timeStart(const QString& program, const QStringList& arguments, const QByteArray& lastStage,
                               const QString& cache)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nobody signed in, nothing kept from an earlier run.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    environment.insert(QStringLiteral("LUMBREL_BENCH_MARKERS"), QStringLiteral("1"));
    // A closed loopback port: whatever the start asks of the server fails at once.
    environment.insert(QStringLiteral("LUMBREL_SERVER"), QStringLiteral("http://127.0.0.1:9"));

    QProcess process;
    process.setProcessEnvironment(environment);
    Stages stages;
    const double started = nowMs();
    process.start(program, arguments);
    QDeadlineTimer deadline(kStartLimitMs);
    while (!stages.count(lastStage) && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(20);
        while (process.canReadLine()) {
            // "lumbrel-mark <ms> <stage>"
            const QByteArray line = process.readLine().trimmed();
            const QList<QByteArray> words = line.split(' ');
            if (words.size() < 3 || words[0] != "lumbrel-mark")
                continue;
            stages.emplace(line.mid(words[0].size() + words[1].size() + 2), words[1].toDouble() - started);
        }
    }
    process.kill();
    process.waitForFinished();
    if (!stages.count(lastStage)) {
        std::fprintf(stderr, "%s never reported \"%s\":\n%s\n", qPrintable(program), lastStage.constData(),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    return stages;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return bare(argc, argv);

    QCoreApplication app(argc, argv);
    int runs = kDefaultRuns;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at > 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments[at + 1].toInt());

    const QString self = QCoreApplication::applicationFilePath();
    const QString desktop = QStringLiteral(LUMBREL_DESKTOP);
    QTemporaryDir cache;
    std::vector<double> bareTimes;
    std::map<QByteArray, std::vector<double>> appTimes;
    // One start of each first, unmeasured, so that every measured start finds
    // the libraries in the page cache alike.
    for (int run = -1; run < runs; ++run) {
        // Turn about which goes first, so that neither always follows the other.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (run % 2 == 0)) {
                const auto stages = timeStart(self, {QStringLiteral("--bare")}, kBareStage, cache.path());
                if (!stages)
                    return 1;
                if (run >= 0)
                    bareTimes.push_back(stages->at(kBareStage));
            } else {
                const auto stages = timeStart(desktop, {}, kSignInStage, cache.path());
                if (!stages)
                    return 1;
                for (const auto& [stage, ms] : *stages)
                    if (run >= 0)
                        appTimes[stage].push_back(ms);
            }
        }
    }

    const double bareMs = median(bareTimes);
    std::printf("start to first frame, median of %d starts each (ms from starting the program)\n", runs);
    std::printf("  bare Qt Quick window, first frame:        %7.1f\n", bareMs);
    for (const QByteArray& stage : kAppStages)
        if (appTimes.count(stage))
            std::printf("  lumbrel_desktop, %-24s %7.1f\n", (stage + ':').constData(), median(appTimes[stage]));
    const double firstFrameRatio = median(appTimes[kBareStage]) / bareMs;
    const double signInRatio = median(appTimes[kSignInStage]) / bareMs;
    std::printf("first frame: %.2f times the bare window's\n", firstFrameRatio);
    std::printf("sign-in screen drawn: %.2f times the bare window's first frame (budget %.2f)\n", signInRatio,
                kBudgetRatio);
    return signInRatio <= kBudgetRatio ? 0 : 1;
}
