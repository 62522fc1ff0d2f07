/*
 * Holds the cards of a post list and gives each row a key made from the prefix, the card's src and
 * its id. `rowOf` uses that key to find a card again after the list has shifted. `reset`, `append`
 * and `remove` tell views about structural changes; `replace` reports a changed post, while
 * `store` writes without any signal.
 */
#include "post_list_model.h"

PostListModel::PostListModel(QString keyPrefix, QObject* parent)
    : QAbstractListModel(parent), m_keyPrefix(std::move(keyPrefix))
{
}

int PostListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_posts.size());
}

QString PostListModel::key(const PostCard& post) const
{
    // Example: prefix "s", src "a" and id 7 give "sa/7"; the prefix is joined with no separator.
    return m_keyPrefix + post.src + QLatin1Char('/') + QString::number(post.id);
}

int PostListModel::rowOf(const QString& key, int hint) const
{
    // A hint that still points at the key is answered at once. Otherwise the list is scanned, and
    // with duplicate keys the first match wins.
    if (hint >= 0 && hint < m_posts.size() && this->key(m_posts.at(hint)) == key)
        return hint;
    const auto found = std::find_if(m_posts.cbegin(), m_posts.cend(), [&](const PostCard& p) { return this->key(p) == key; });
    return found == m_posts.cend() ? -1 : int(found - m_posts.cbegin());
}

QVariant PostListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const PostCard& post = m_posts.at(index.row());
    switch (role) {
    case PostRole: return QVariant::fromValue(post);
    case KeyRole: return key(post);
    default: return {};
    }
}

QHash<int, QByteArray> PostListModel::roleNames() const
{
    return {{PostRole, "post"}, {KeyRole, "key"}};
}

void PostListModel::reset(const QList<PostCard>& posts)
{
    beginResetModel();
    m_posts = posts;
    endResetModel();
}

void PostListModel::append(const QList<PostCard>& posts)
{
    // An empty list returns early, because it would give an insert range whose last row is before
    // its first.
    if (posts.isEmpty())
        return;
    beginInsertRows({}, int(m_posts.size()), int(m_posts.size() + posts.size() - 1));
    m_posts.append(posts);
    endInsertRows();
}

void PostListModel::store(int row, const PostCard& post)
{
    // No signal is sent, so delegates keep their own state; the stored card is what the next
    // `data` call returns. Rows out of range are ignored.
    if (row >= 0 && row < m_posts.size())
        m_posts[row] = post;
}

void PostListModel::replace(int row, const PostCard& post)
{
    if (row < 0 || row >= m_posts.size())
        return;
    m_posts[row] = post;
    // Only the post role is reported as changed, so views refresh the card in place instead of
    // rebuilding the row.
    Q_EMIT dataChanged(index(row), index(row), {PostRole});
}

void PostListModel::remove(int row)
{
    if (row < 0 || row >= m_posts.size())
        return;
    beginRemoveRows({}, row, row);
    m_posts.removeAt(row);
    endRemoveRows();
}
