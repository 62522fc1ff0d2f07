#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

// One download of a picture, shared by every view that asks for its address
// while it is on its way, and finished (into the disk cache) even when all
// of them gave up on it: a view scrolled out and back would otherwise cancel
// it and ask the server again.
struct PictureTransfer {
    QPointer<QNetworkReply> source;
    QByteArray data;
    QList<QPair<QNetworkRequest::Attribute, QVariant>> attributes;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    bool done = false;
    QList<QPointer<class SharedPictureReply>> watchers;
};

// What one view holds: the shared transfer's bytes from the start, its
// headers, and its end. Aborting it leaves the transfer running.
class SharedPictureReply : public QNetworkReply {
    Q_OBJECT

public:
    SharedPictureReply(std::shared_ptr<PictureTransfer> transfer, const QNetworkRequest& request,
                       QObject* parent = nullptr);

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

    // Follows `source` for every reply given out on it, from its start.
    static std::shared_ptr<PictureTransfer> follow(QNetworkReply* source);

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void takeHeaders();
    void grow();
    void end();

    std::shared_ptr<PictureTransfer> m_transfer;
    qint64 m_read = 0;
};
