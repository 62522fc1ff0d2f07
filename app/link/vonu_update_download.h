#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <stdexcept>

class QNetworkAccessManager;
struct VonuUpdate;

// A download of an update that did not give a trusted archive; the text says
// why ("HTTP 404", "incomplete download", ...). Nobody shows it.
class VonuDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct VonuDownloadLimits {
    // The response must begin within this...
    std::chrono::milliseconds response{30000};
    // ...and the body may pause at most this long.
    std::chrono::milliseconds silence{60000};
};

// Where downloaded archives wait: the temporary folder's "vonu_updates".
QString vonuUpdatesFolder();

// The archive's file name: the last segment of its address. Empty when the
// address is not http(s) or the name could leave the folder.
QString vonuArchiveName(const QString& zip);

// Downloads the update's archive into `folder` and gives its path, once its
// SHA-256 and signature check out under `releaseKey`. The body streams to
// name + ".part" and is renamed when complete; an archive already there is
// reused when it checks out. Older archives of this app are cleaned up first.
// `progress` gets the fraction received when the total is known. Throws
// VonuDownloadError.
QCoro::Task<QString> vonuDownloadArchive(QNetworkAccessManager* network, VonuUpdate update, QString folder,
                                         QByteArray releaseKey, VonuDownloadLimits limits,
                                         std::function<void(double)> progress);
