#pragma once

#include "api/models.h"

#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// The messages of one conversation in the order they came; each shown once,
// however many replies carry it.
class ChatMessages : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists belong to their screens")

public:
    enum Role { TextRole = Qt::UserRole + 1, MineRole, TimeRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(const QList<DmMessage>& messages);
    // Appends those not already listed; the number appended.
    int append(const QList<DmMessage>& messages);
    // The id of the last message, or 0 when there is none.
    qint64 lastId() const { return m_messages.isEmpty() ? 0 : m_messages.constLast().id; }
    const QList<DmMessage>& messages() const { return m_messages; }

private:
    QList<DmMessage> m_messages;
    QSet<qint64> m_ids;
};
