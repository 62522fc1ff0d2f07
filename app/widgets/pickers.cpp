#include "pickers.h"
#include "i18n/i18n.h"
#include "navigator.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <lumbrel_plugins/file_selector.h>

namespace {

const QStringList pictureExtensions{"jpg", "jpeg", "png", "webp", "gif"};
const QStringList videoExtensions{"mp4", "webm", "mov", "m4v"};

// The selector answers through a callback; this makes it awaitable.
class SelectorAnswer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void answered(const QStringList& paths, const QString& error);
};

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
    if (isVideoName(name) && QFileInfo(path).isFile())
        return UploadFile{name, path, std::nullopt};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return UploadFile{name, std::nullopt, file.readAll()};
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
        QPointer<SelectorAnswer> waiting(&answer);
        selector->openFiles(request, [waiting](const QStringList& paths, const QString& error) {
            if (waiting)
                Q_EMIT waiting->answered(paths, error);
        });
        auto [paths, error] = co_await qCoro(&answer, &SelectorAnswer::answered);
        failure = error;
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
    if (place && navigator)
        navigator->showMessage(t(QStringLiteral("Could not open the file")) + QStringLiteral(": ") + failure);
    co_return {};
}

QString previewAddress(const UploadFile& file)
{
    if (!file.bytes || isVideoName(file.name))
        return {};
    const QString type = QMimeDatabase().mimeTypeForFileNameAndData(file.name, *file.bytes).name();
    return QStringLiteral("data:") + type + QStringLiteral(";base64,") + QString::fromLatin1(file.bytes->toBase64());
}

#include "pickers.moc"
