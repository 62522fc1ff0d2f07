#pragma once

#include <QString>
#include <QtGlobal>

namespace lumbrel::engine {

// Holds back the toolkit's messages while the engine starts, so that a failed
// start leaves exactly one line on standard error: on success they are passed
// on in order, on failure they are dropped. A fatal message cannot be returned
// from; it ends the process with exit code 1 and one line naming the failure.
// Only the first of overlapping captures holds anything; later ones pass.
class MessageCapture
{
public:
    explicit MessageCapture(QString failureContext);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // What a fatal message is reported as having stopped.
    void setFailureContext(QString failureContext);

    // Forget what was held back instead of passing it on.
    void discard();

private:
    bool m_holding = false;
};

// Turns a reason into one line: line breaks and runs of blanks become one space.
QString oneLine(const QString& text);

} // namespace lumbrel::engine
