/*
 * Runs the one-file story composer. Choose, drop and paste all go through `take`, which keeps only
 * the first file offered and replaces any earlier one. `setFile` recomputes the preview and emits
 * `fileChanged` on every call. `share` needs a file; it uploads the trimmed caption, capped at 300
 * characters, with the AI flag, and raises `progress` only upward. Success shows a message and
 * emits `shared`; a thrown failure is caught and becomes `error`.
 */
#include "new_story_screen.h"
#include "i18n/i18n.h"
#include "navigator.h"
#include "store/session.h"
#include "widgets/pickers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <lumbrel_plugins/file_selector.h>
#include <lumbrel_plugins/plugin_lookup.h>

FileSelectorInterface* NewStoryController::selector()
{
    if (!m_selector)
        m_selector = lumbrel::plugins::findPlugin<FileSelectorInterface>(qmlEngine(this));
    return m_selector;
}

bool NewStoryController::fileIsVideo() const
{
    // Photo or video is judged from the file name alone.
    return m_file && isVideoName(m_file->name);
}

void NewStoryController::setFile(std::optional<UploadFile> file)
{
    m_file = std::move(file);
    // The preview is cleared along with the file, so `preview` and `hasFile` stay in step.
    m_preview = m_file ? previewAddress(*m_file) : QString();
    Q_EMIT fileChanged();
}

void NewStoryController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void NewStoryController::setProgress(qreal progress)
{
    if (qFuzzyCompare(m_progress, progress))
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void NewStoryController::setError(const QString& error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void NewStoryController::choose()
{
    runChoose();
}

QCoro::Task<> NewStoryController::runChoose()
{
    QPointer<NewStoryController> self(this);
    const QList<UploadFile> picked = co_await pickMedia(selector(), this, m_navigator, false);
    // The picker wait can outlive the controller, so the file is taken only while it still exists.
    if (self)
        take(picked);
}

void NewStoryController::take(const QList<UploadFile>& files)
{
    // An empty list leaves the current file in place; from a longer one only the first file
    // counts.
    if (!files.isEmpty())
        setFile(files.first());
}

void NewStoryController::addDropped(const QList<QUrl>& urls)
{
    take(droppedMedia(urls, m_navigator, false));
}

bool NewStoryController::paste(bool intoText)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!offersMedia(data, intoText))
        return false;
    take(pastedMedia(data, m_navigator, false));
    return true;
}

void NewStoryController::removeFile()
{
    setFile(std::nullopt);
}

void NewStoryController::share(const QString& caption)
{
    runShare(caption);
}

QCoro::Task<> NewStoryController::runShare(QString caption)
{
    // A second share while one runs, or with no service, is dropped without any message.
    if (m_busy || !m_service)
        co_return;
    if (!m_file) {
        setError(QStringLiteral("Choose a photo or video."));
        co_return;
    }
    // The reset is needed because the progress callback below only accepts values above the
    // current one.
    setProgress(0);
    setBusy(true);
    setError({});
    QPointer<NewStoryController> self(this);
    const UploadProgress progress = [self](qint64 sent, qint64 total) {
        // Never backwards, whatever order the transport reports in.
        if (self && total > 0 && sent <= total && qreal(sent) / total > self->m_progress)
            self->setProgress(qreal(sent) / total);
    };
    // Made before the wait: g++ 12 destroys some temporaries of an awaited
    // expression twice.
    const QString sent = caption.trimmed().left(captionLimit);
    const UploadFile file = *m_file;
    // The exception is caught and kept, so the code after the await runs one path for both
    // outcomes and hands any failure to `uploadFailure`.
    std::exception_ptr failure;
    try {
        co_await m_service->newStory(m_aiMade, sent, file, progress);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the controller was destroyed during the upload, nothing more happens, whether it worked
    // or not.
    if (!self)
        co_return;
    setBusy(false);
    if (!failure) {
        // The message needs a navigator, but `shared` is emitted either way.
        if (m_navigator)
            m_navigator->showMessage(t(QStringLiteral("Story shared — it disappears after 24 hours.")));
        Q_EMIT shared();
        co_return;
    }
    setError(uploadFailure(failure, this, m_session, m_navigator));
}
