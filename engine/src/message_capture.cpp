/*
 * Holds the toolkit's messages in one process-wide state, guarded by a mutex, while a capture is
 * active. The constructor installs holdMessage, which copies each message with its context. The
 * destructor restores the previous handler and replays the held messages through it, or through
 * the default output when there was none. discard empties the list, so nothing is replayed, and a
 * fatal message ends the process at once.
 */
#include "message_capture.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lumbrel::engine {

namespace {

// Keeps its own copies of the context's strings; on replay an empty one becomes a null pointer
// again.
struct HeldMessage
{
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

struct CaptureState
{
    QMutex mutex;
    bool active = false;
    QtMessageHandler previous = nullptr;
    QString failureContext;
    std::vector<HeldMessage> held;
};

CaptureState& state()
{
    static CaptureState instance;
    return instance;
}

const char* programName()
{
#if defined(__GLIBC__)
    return program_invocation_short_name;
#else
    return "lumbrel";
#endif
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    CaptureState& s = state();
    QMutexLocker lock(&s.mutex);
    if (type == QtFatalMsg) {
        // The toolkit aborts after a fatal message. Name the first thing that
        // went wrong (the fatal text is often only the consequence) and leave
        // with the exit code of a failed start instead.
        QString reason = text;
        // The reason is the first held message that is neither debug nor info; with none held, the
        // fatal text itself. For example, debug D, then warning W, then fatal F reports W.
        for (const HeldMessage& message : s.held) {
            if (message.type != QtDebugMsg && message.type != QtInfoMsg) {
                reason = message.text;
                break;
            }
        }
        const QString line = oneLine(s.failureContext + QStringLiteral(": ") + reason);
        std::fprintf(stderr, "%s: %s\n", programName(), line.toLocal8Bit().constData());
        std::fflush(stderr);
        // _Exit runs no atexit handlers or static destructors, so the one line is the last output.
        std::_Exit(1);
    }
    s.held.push_back({type, context.file ? context.file : "", context.line,
                      context.function ? context.function : "", context.category ? context.category : "",
                      text});
}

} // namespace

MessageCapture::MessageCapture(QString failureContext)
{
    CaptureState& s = state();
    QMutexLocker lock(&s.mutex);
    // When a capture is already active, this one passes: m_holding stays false, so its other
    // methods and destructor do nothing.
    if (s.active) {
        return;
    }
    m_holding = true;
    s.active = true;
    s.failureContext = std::move(failureContext);
    s.held.clear();
    s.previous = qInstallMessageHandler(holdMessage);
}

MessageCapture::~MessageCapture()
{
    if (!m_holding) {
        return;
    }
    CaptureState& s = state();
    std::vector<HeldMessage> held;
    QtMessageHandler previous;
    {
        QMutexLocker lock(&s.mutex);
        qInstallMessageHandler(s.previous);
        previous = s.previous;
        held.swap(s.held);
        s.active = false;
    }
    // Replay runs after the lock is released, with the previous handler already back, so messages
    // logged during it go straight there.
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(message.file.empty() ? nullptr : message.file.c_str(), message.line,
                                         message.function.empty() ? nullptr : message.function.c_str(),
                                         message.category.empty() ? nullptr : message.category.c_str());
        if (previous) {
            previous(message.type, context, message.text);
        } else {
            qt_message_output(message.type, context, message.text);
        }
    }
}

void MessageCapture::setFailureContext(QString failureContext)
{
    if (!m_holding) {
        return;
    }
    CaptureState& s = state();
    QMutexLocker lock(&s.mutex);
    s.failureContext = std::move(failureContext);
}

void MessageCapture::discard()
{
    if (!m_holding) {
        return;
    }
    CaptureState& s = state();
    QMutexLocker lock(&s.mutex);
    s.held.clear();
}

QString oneLine(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
}

} // namespace lumbrel::engine
