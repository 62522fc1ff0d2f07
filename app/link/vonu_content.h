#pragma once

#include "utils/shared_task.h"

#include <QCborMap>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class KeyValueStore;
class QNetworkAccessManager;

// Of a content manifest, the names of the files newer than both this build
// and the versions held, and meant for this build, by name.
// Throws std::invalid_argument when a "v" or "min_build" is not a number.
QStringList vonuContentToFetch(const QCborMap& manifest, const QMap<QString, qint64>& held);

// Whether a name from the manifest stays inside the content folder: relative,
// with no ".." segment.
bool isVonuContentName(const QString& name);

// Reference data the server ships between releases: once per run, the files
// of the manifest that are newer than those held are downloaded into a folder
// of the app's own.
class VonuContent : public QObject {
    Q_OBJECT
    // Raised after a sync that stored at least one file.
    Q_PROPERTY(int version READ version NOTIFY versionChanged)

public:
    static constexpr auto versionsKey = "vonu.content.versions";
    // "vonu_content" in the per-user application data folder.
    static QString defaultFolder();

    VonuContent(QString origin, std::shared_ptr<KeyValueStore> store, QString folder, QObject* parent = nullptr);

    int version() const { return m_version; }
    // The number of files stored by this run's one sync, which the first
    // call starts.
    QCoro::Task<int> refreshVonuContent();

Q_SIGNALS:
    void versionChanged();

private:
    QCoro::Task<int> sync();
    QCoro::Task<bool> fetchFile(QString name, QCborMap entry, QMap<QString, qint64>& held);
    QMap<QString, qint64> heldVersions() const;
    bool write(const QString& name, const QByteArray& body) const;

    QString m_origin;
    std::shared_ptr<KeyValueStore> m_store;
    QString m_folder;
    QNetworkAccessManager* m_network;
    std::optional<SharedTask<int>> m_sync;
    int m_version = 0;
};
