#pragma once

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QHash>
#include <QString>
#include <QUrl>
#include <memory>

struct PictureTransfer;

// The network access of QML pictures: one disk cache under the per-user
// cache folder, shared by every picture, read before the network.
class PictureNetwork : public QNetworkAccessManager {
    Q_OBJECT

public:
    static constexpr qint64 cacheBytes = 512LL * 1024 * 1024;

    explicit PictureNetwork(const QString& cacheDirectory, QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;

private:
    // Pictures on their way, by address: a second view of one joins it.
    QHash<QUrl, std::shared_ptr<PictureTransfer>> m_onTheirWay;
};

class PictureNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    // The default folder is "pictures" in the per-user cache folder.
    static QString defaultDirectory();
    QNetworkAccessManager* create(QObject* parent) override;
};
