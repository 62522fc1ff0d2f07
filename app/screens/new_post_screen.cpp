/*
 * Runs the post composer. `start`, `choose`, drops and paste all feed the PickedFiles list, which
 * keeps at most `fileLimit` files; `remove`, `reorder` and `shift` edit that list in place.
 * `publish` needs a link in link mode or at least one file otherwise. It then sends trimmed,
 * length-capped texts through the service while a progress callback raises `progress`. On success
 * it shows a message and moves on to the new post; a failure becomes `error` through
 * `uploadFailure`.
 */
#include "new_post_screen.h"
#include "i18n/i18n.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"
#include "widgets/pickers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlEngine>
#include <lumbrel_plugins/file_selector.h>
#include <lumbrel_plugins/plugin_lookup.h>

// The first entry is the default, because `m_visibility` starts from `visibilities.first()`.
const QStringList NewPostController::visibilities{QStringLiteral("public"), QStringLiteral("members"),
                                                  QStringLiteral("unlisted")};

// The list is a child of the controller, so Qt deletes it along with the controller. With a limit
// of 10, any files beyond the tenth are dropped.
NewPostController::NewPostController(QObject* parent) : QObject(parent), m_files(new PickedFiles(fileLimit, this)) {}

FileSelectorInterface* NewPostController::selector()
{
    // Looked up once, on first use, and then kept; a selector already set with `setFileSelector`
    // is never replaced.
    if (!m_selector)
        m_selector = lumbrel::plugins::findPlugin<FileSelectorInterface>(qmlEngine(this));
    return m_selector;
}

void NewPostController::setLinkMode(bool linkMode)
{
    if (m_linkMode == linkMode)
        return;
    m_linkMode = linkMode;
    Q_EMIT linkModeChanged();
}

void NewPostController::setVisibility(const QString& visibility)
{
    // Values outside the list are ignored, so `visibility` only ever holds one of the three listed
    // strings.
    if (m_visibility == visibility || !visibilities.contains(visibility))
        return;
    m_visibility = visibility;
    Q_EMIT visibilityChanged();
}

void NewPostController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void NewPostController::setProgress(qreal progress)
{
    if (qFuzzyCompare(m_progress, progress))
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void NewPostController::setError(const QString& error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void NewPostController::start(const QList<UploadFile>& files)
{
    m_files->append(files);
}

void NewPostController::startWith(const QVariant& files)
{
    // A QVariant that does not hold a QList<UploadFile> yields an empty list, so nothing is
    // appended.
    start(files.value<QList<UploadFile>>());
}

void NewPostController::add(const QList<UploadFile>& picked)
{
    // An empty pick keeps the current error; a real addition clears an earlier message such as
    // "Add at least one photo or video."
    if (picked.isEmpty())
        return;
    m_files->append(picked);
    setError({});
}

void NewPostController::choose()
{
    runChoose();
}

QCoro::Task<> NewPostController::runChoose()
{
    QPointer<NewPostController> self(this);
    const QList<UploadFile> picked = co_await pickMedia(selector(), this, m_navigator);
    // The picker wait can outlive the controller; files are added only while it still exists.
    if (self)
        add(picked);
}

void NewPostController::addDropped(const QList<QUrl>& urls)
{
    add(droppedMedia(urls, m_navigator));
}

bool NewPostController::paste(bool intoText)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // When the clipboard offers no media, nothing is added and false is returned.
    if (!offersMedia(data, intoText))
        return false;
    add(pastedMedia(data, m_navigator));
    return true;
}

void NewPostController::remove(int index)
{
    m_files->remove(index);
}

void NewPostController::reorder(int from, int gap)
{
    m_files->move(from, gap);
}

// Traced through PickedFiles::move with index 3: a step of -1 gives gap 2, so the file ends at
// index 2; +1 gives gap 5, so it ends at index 4. At either edge the gap falls out of range, and
// the move is refused.
void NewPostController::shift(int index, int step)
{
    // One place right is the gap after the next file.
    m_files->move(index, step < 0 ? index - 1 : index + 2);
}

void NewPostController::publish(const QString& caption, const QString& tags, const QString& location,
                                const QString& people, const QString& link)
{
    runPublish(caption, tags, location, people, link);
}

QCoro::Task<> NewPostController::runPublish(QString caption, QString tags, QString location, QString people,
                                            QString link)
{
    if (m_busy || !m_service)
        co_return;
    // A link is sent only in link mode. In file mode an empty link goes out, and the file list
    // built further on stays empty in link mode.
    const QString sentLink = m_linkMode ? link.trimmed() : QString();
    if (m_linkMode && sentLink.isEmpty()) {
        setError(QStringLiteral("Paste a YouTube, Vimeo or video link."));
        co_return;
    }
    if (!m_linkMode && m_files->count() == 0) {
        setError(QStringLiteral("Add at least one photo or video."));
        co_return;
    }
    // Progress is reset before the upload starts. The callback only ever raises it, so a second
    // publish would otherwise stay stuck at the last value.
    setProgress(0);
    setBusy(true);
    setError({});
    QPointer<NewPostController> self(this);
    // Example: sent 500 of total 2000 gives 0.25, applied only if it is above the current value. A
    // total of 0 is skipped, so there is no division by zero.
    UploadProgress progress = [self](qint64 sent, qint64 total) {
        // Never backwards, whatever order the transport reports in.
        if (self && total > 0 && sent <= total && qreal(sent) / total > self->m_progress)
            self->setProgress(qreal(sent) / total);
    };
    // Everything the upload takes is made before the wait: g++ 12 destroys
    // some temporaries of an awaited expression twice.
    QList<UploadFile> files;
    if (!m_linkMode)
        files = m_files->files();
    // The caption is trimmed and cut to 2200 characters, and the location to 120. People and tags
    // are only trimmed. Visibility and the AI flag come from the properties.
    auto upload = m_service->newPost(m_aiMade, caption.trimmed().left(captionLimit), files, sentLink,
                                     location.trimmed().left(locationLimit), people.trimmed(), tags.trimmed(),
                                     m_visibility, std::move(progress));
    // Failures go to `failed`, which turns the exception into the `error` text.
    auto onFailure = [this](std::exception_ptr failure) { failed(failure); };
    const auto post = co_await guarded(this, std::move(upload), onFailure);
    // If the controller was destroyed during the upload, it stops here and `busy` is never reset.
    if (!self)
        co_return;
    setBusy(false);
    // An empty result means no post came back. Without a navigator the post is made, but the
    // screen stays where it is.
    if (!post || !m_navigator)
        co_return;
    m_navigator->showMessage(t(QStringLiteral("Posted!")));
    Nav(m_session, m_navigator).replaceWithPost(*post);
}

void NewPostController::failed(std::exception_ptr failure)
{
    // The text comes from `uploadFailure`, which is given the session and navigator along with the
    // exception.
    setError(uploadFailure(failure, this, m_session, m_navigator));
}
