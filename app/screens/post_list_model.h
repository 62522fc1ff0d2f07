#pragma once

#include "api/models.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// Posts shown as cards; each row's key ("src/id", with a prefix for the
// suggestions) keeps a card's own state while the list around it changes.
class PostListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists belong to their screens")

public:
    enum Role { PostRole = Qt::UserRole + 1, KeyRole };

    explicit PostListModel(QString keyPrefix = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<PostCard>& posts() const { return m_posts; }
    void reset(const QList<PostCard>& posts);
    void append(const QList<PostCard>& posts);
    // A card's own change: stored without rebuilding the row.
    void store(int row, const PostCard& post);
    void replace(int row, const PostCard& post);
    void remove(int row);
    QString key(const PostCard& post) const;
    // The row holding `key`: `hint` when it still does, else the first that
    // does, or -1 when none does.
    int rowOf(const QString& key, int hint) const;

private:
    QString m_keyPrefix;
    QList<PostCard> m_posts;
};
