// The processor time of an open chat left alone, polling every four seconds.
//
// Starts lumbrel-server with the demo content on a loopback port, signs the
// application in as the demo member, opens the conversation at the top of its
// inbox in a window, lets it settle, then measures the process's user and
// system time over a minute of idle polling. Prints the share of one core and
// the number of polls; exits 1 when the share is 1 % or more, or when the
// chat did not poll.
#include "app_harness.h"
#include "screens/chat_screen.h"
#include "server_process.h"
#include "store/session.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kIdleSeconds = 60;
constexpr double kBudgetPercent = 1.0;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    ServerProcess server;
    if (!server.started())
        return fail("lumbrel-server did not start:", server.logTail());
    AppHarness harness(server.origin());
    const LoginResult signedIn
        = await(harness.root()->session()->login(QStringLiteral("demo"), QStringLiteral("lumbrel-demo")));
    if (!signedIn.ok)
        return fail("could not sign in:", signedIn.error.value_or(QString()));
    const QList<DmThread> inbox = await(harness.root()->service()->inbox());
    if (inbox.isEmpty())
        return fail("the demo member has no conversation");
    harness.view().setInitialProperties({{QStringLiteral("threadId"), inbox.first().id}});
    harness.view().resize(900, 720);
    if (!harness.show(QStringLiteral("ChatScreen.qml")))
        return fail("the chat did not show");
    auto* chat = harness.view().rootObject()->findChild<ChatScreenController*>();
    if (!chat)
        return fail("no chat controller");
    QTest::qWait(1000);

    int polls = 0;
    QObject::connect(chat, &ChatScreenController::checkingChanged, [&] { polls += chat->checking(); });
    QTest::qWait(2 * ChatScreenController::pollMs);
    polls = 0;
    int frames = 0;
    QObject::connect(&harness.view(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    const double before = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    // An event loop that sleeps until its end: QTest::qWait would wake every 10 ms.
    QEventLoop idle;
    QTimer::singleShot(kIdleSeconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double used = cpuSeconds() - before;
    const double share = 100.0 * used / (clock.elapsed() / 1000.0);
    std::printf("idle chat: %.3f s of processor time in %.1f s, %.2f %% of one core (budget %.0f %%), %d polls, %d frames drawn\n",
                used, clock.elapsed() / 1000.0, share, kBudgetPercent, polls, frames);
    if (polls < kIdleSeconds * 1000 / ChatScreenController::pollMs - 1)
        return fail("the chat did not poll every four seconds");
    return share < kBudgetPercent ? 0 : fail("over budget");
}
