#pragma once

#include "api/api.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// A composer's chosen photos and videos in post order, as the row of
// thumbnails shows them; the first is the cover.
class PickedFiles : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its composer")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, PreviewRole, IsVideoRole };

    explicit PickedFiles(int limit, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    int limit() const { return m_limit; }
    QList<UploadFile> files() const;

    // Appends as many as still fit, in order; the rest are dropped.
    void append(const QList<UploadFile>& files);
    void remove(int index);
    // Takes the file at `from` out and puts it into `gap` (0 to count, the
    // gaps around the files before the move), where it was dropped. False
    // when that leaves the order as it was or either is out of range.
    bool move(int from, int gap);

Q_SIGNALS:
    void countChanged();

private:
    struct Entry {
        UploadFile file;
        QString preview;
    };
    const int m_limit;
    QList<Entry> m_entries;
};
