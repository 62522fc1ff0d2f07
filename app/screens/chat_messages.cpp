/*
 * A flat list model over one conversation's messages, with text, mine and time roles. m_ids holds
 * exactly the ids in m_messages. reset replaces everything, and append adds only ids not yet seen,
 * at the end.
 */
#include "chat_messages.h"
#include "chat_screen.h"

int ChatMessages::rowCount(const QModelIndex& parent) const
{
    // A flat list: valid parents have no children.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant ChatMessages::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DmMessage& message = m_messages.at(index.row());
    switch (role) {
    case TextRole:
        return message.text;
    case MineRole:
        return message.mine;
    case TimeRole:
        // The time is formatted by the chat screen on every read, not stored.
        return ChatScreenController::clock(message.createdAt);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessages::roleNames() const
{
    return {{TextRole, "text"}, {MineRole, "mine"}, {TimeRole, "time"}};
}

void ChatMessages::reset(const QList<DmMessage>& messages)
{
    beginResetModel();
    // Both are cleared together so the id set matches the rows.
    m_messages.clear();
    m_ids.clear();
    for (const DmMessage& message : messages) {
        // Repeats within the input are dropped too; the first copy stays.
        if (!m_ids.contains(message.id)) {
            m_ids.insert(message.id);
            m_messages.append(message);
        }
    }
    endResetModel();
}

int ChatMessages::append(const QList<DmMessage>& messages)
{
    QList<DmMessage> fresh;
    for (const DmMessage& message : messages) {
        if (!m_ids.contains(message.id)) {
            m_ids.insert(message.id);
            fresh.append(message);
        }
    }
    if (fresh.isEmpty())
        return 0;
    // With 10 rows and 3 fresh messages, rows 10 to 12 are announced.
    beginInsertRows({}, int(m_messages.size()), int(m_messages.size() + fresh.size() - 1));
    m_messages.append(fresh);
    endInsertRows();
    return int(fresh.size());
}
