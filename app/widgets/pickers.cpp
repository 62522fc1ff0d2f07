/*
 * Turns files from the system file selector, drag-and-drop and clipboard pastes into UploadFile
 * values, and upload errors into message text. pickMedia awaits the selector's callback through a
 * local SelectorAnswer signal. droppedMedia checks every URL's extension before reading any.
 * pastedMedia prefers URLs, then raw picture formats, then a decoded image saved as PNG. Videos
 * are kept by path and everything else is read into memory. A failure shows one message and gives
 * an empty list.
 */
#include "pickers.h"
#include "i18n/i18n.h"
#include "legal/vonu_legal.h"
#include "nav.h"
#include "navigator.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>
#include <lumbrel_plugins/file_selector.h>

namespace {

// Kept lowercase; names are lowercased before they are compared with these lists.
const QStringList pictureExtensions{"jpg", "jpeg", "png", "webp", "gif"};
const QStringList videoExtensions{"mp4", "webm", "mov", "m4v"};
// Picture data a paste keeps as it comes, with the extension of its kind.
const QList<QPair<QString, QString>> pictureTypes{
    {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/gif", "gif"}, {"image/webp", "webp"}};

// The selector answers through a callback; this makes it awaitable.
class SelectorAnswer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void answered(const QStringList& paths, const QString& error);
};

// For example, false gives "*.jpg", "*.jpeg", "*.png", "*.webp", "*.gif", which pickMedia joins
// with spaces into the filter.
QStringList patterns(bool videos)
{
    QStringList out;
    for (const auto& extension : pictureExtensions + (videos ? videoExtensions : QStringList()))
        out << QStringLiteral("*.") + extension;
    return out;
}

UploadFile read(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // A video that is a regular file is passed by path, so it is not loaded into memory. Anything
    // else falls through to QFile, which throws if it cannot open.
    if (isVideoName(name) && QFileInfo(path).isFile())
        return UploadFile{name, path, std::nullopt};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return UploadFile{name, std::nullopt, file.readAll()};
}

bool isMediaName(const QString& name, bool videos)
{
    // For example, "Clip.MP4" gives "mp4"; a name with no dot gives an empty extension, which
    // matches neither list.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot + 1).toLower() : QString();
    return pictureExtensions.contains(extension) || (videos && videoExtensions.contains(extension));
}

void tell(const QPointer<Navigator>& navigator, const QString& english, const QString& detail)
{
    // Only the English lead-in is translated; the detail is appended as it is.
    if (navigator)
        navigator->showMessage(t(english) + QStringLiteral(": ") + detail);
}

} // namespace

bool isVideoName(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && videoExtensions.contains(name.mid(dot + 1).toLower());
}

QCoro::Task<QList<UploadFile>> pickMedia(FileSelectorInterface* selector, QPointer<QObject> place,
                                         QPointer<Navigator> navigator, bool multiple, bool videos)
{
    QString failure;
    QList<UploadFile> files;
    if (!selector) {
        failure = QStringLiteral("no file selector");
    } else {
        SelectorAnswer answer;
        FileSelectorRequest request;
        request.nameFilters = {t(videos ? QStringLiteral("Photos and videos") : QStringLiteral("Photos")) + " ("
                               + patterns(videos).join(QLatin1Char(' ')) + ")"};
        request.multiple = multiple;
        // The QPointer goes null when answer is destroyed with this coroutine, so a late callback
        // then emits nothing.
        QPointer<SelectorAnswer> waiting(&answer);
        selector->openFiles(request, [waiting](const QStringList& paths, const QString& error) {
            if (waiting)
                Q_EMIT waiting->answered(paths, error);
        });
        // Suspends until the first answered signal, which carries the chosen paths and any error.
        auto [paths, error] = co_await qCoro(&answer, &SelectorAnswer::answered);
        failure = error;
        // When one file was asked for, only the first path is kept even if the selector returned
        // more.
        if (!multiple && paths.size() > 1)
            paths = paths.mid(0, 1);
        try {
            for (const auto& path : std::as_const(paths))
                files.append(read(path));
        } catch (const std::exception& e) {
            failure = QString::fromStdString(e.what());
        }
    }
    if (failure.isEmpty())
        co_return files;
    // The message is shown only while the requesting place still exists.
    if (place)
        tell(navigator, QStringLiteral("Could not open the file"), failure);
    co_return {};
}

QList<UploadFile> droppedMedia(const QList<QUrl>& urls, QPointer<Navigator> navigator, bool multiple, bool videos)
{
    // Taking urls.mid(0, 1) of an empty list gives an empty list, so an empty drop returns nothing
    // without a message.
    const QList<QUrl> taken = multiple ? urls : urls.mid(0, 1);
    for (const auto& url : taken) {
        const QString name = QFileInfo(url.path()).fileName();
        // Every URL is checked before any is read, so one non-media item rejects the whole drop.
        if (!url.isLocalFile() || !isMediaName(name, videos)) {
            tell(navigator,
                 videos ? QStringLiteral("Only photos and videos can be added")
                        : QStringLiteral("Only photos can be added"),
                 name.isEmpty() ? url.toDisplayString() : name);
            return {};
        }
    }
    QList<UploadFile> files;
    try {
        for (const auto& url : taken)
            files.append(read(url.toLocalFile()));
    } catch (const std::exception& e) {
        tell(navigator, QStringLiteral("Could not open the file"), QString::fromStdString(e.what()));
        return {};
    }
    return files;
}

bool offersMedia(const QMimeData* data, bool intoText)
{
    // When pasting into text, text content wins, so an ordinary text paste is not taken as media.
    if (!data || (intoText && data->hasText()))
        return false;
    return data->hasUrls() || data->hasImage()
        || std::any_of(pictureTypes.begin(), pictureTypes.end(),
                       [data](const auto& type) { return data->hasFormat(type.first); });
}

QList<UploadFile> pastedMedia(const QMimeData* data, QPointer<Navigator> navigator, bool multiple, bool videos)
{
    if (!data)
        return {};
    if (data->hasUrls())
        return droppedMedia(data->urls(), navigator, multiple, videos);
    // When several formats are offered, the order of pictureTypes decides which one wins.
    for (const auto& [type, extension] : pictureTypes) {
        if (data->hasFormat(type))
            return {UploadFile{QStringLiteral("pasted.") + extension, std::nullopt, data->data(type)}};
    }
    const auto image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A decoded image is always encoded again as PNG, whatever format it came from.
    image.save(&buffer, "PNG");
    return {UploadFile{QStringLiteral("pasted.png"), std::nullopt, png}};
}

QString uploadFailure(std::exception_ptr failure, QObject* place, Session* session, Navigator* navigator)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        // Sign-in and rules errors are shown by Nav itself; the empty text tells the caller to
        // show nothing more.
        if (e.status == 401 || isRulesError(failure)) {
            if (session && navigator)
                Nav(session, navigator).showApiError(place, failure);
            return {};
        }
        switch (e.status) {
        case 413:
            return QStringLiteral("This file is too large to upload. Choose a smaller photo or a shorter video.");
        case 415:
            return QStringLiteral("This kind of file cannot be shared. "
                                  "Choose a photo (JPG, PNG, WebP, GIF) or a video (MP4, WebM, MOV, M4V).");
        default:
            // Any other status passes the server's message through unchanged.
            return e.message;
        }
    } catch (...) {
        // Anything that is not an ApiException is treated as a connection problem.
        return QStringLiteral("Upload failed — check your connection and try again.");
    }
}

QString previewAddress(const UploadFile& file)
{
    // Files kept only by path and videos get no preview. Picture bytes become a data URL whose
    // type is detected from both the name and the bytes.
    if (!file.bytes || isVideoName(file.name))
        return {};
    const QString type = QMimeDatabase().mimeTypeForFileNameAndData(file.name, *file.bytes).name();
    return QStringLiteral("data:") + type + QStringLiteral(";base64,") + QString::fromLatin1(file.bytes->toBase64());
}

#include "pickers.moc"
