/*
 * Holds a composer's chosen files as a flat list model, each stored with a preview address
 * computed once when it is appended. `append`, `remove` and `move` wrap their edits in the
 * matching begin/end calls, so views update row by row. Adding and removing also emit
 * `countChanged`. The limit fixed at construction caps how many files `append` keeps.
 */
#include "picked_files.h"
#include "widgets/pickers.h"

PickedFiles::PickedFiles(int limit, QObject* parent) : QAbstractListModel(parent), m_limit(limit) {}

int PickedFiles::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant PickedFiles::data(const QModelIndex& index, int role) const
{
    // An invalid or out-of-range index yields an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Entry& entry = m_entries.at(index.row());
    switch (role) {
    case NameRole:
        return entry.file.name;
    case PreviewRole:
        return entry.preview;
    case IsVideoRole:
        return isVideoName(entry.file.name);
    default:
        return {};
    }
}

QHash<int, QByteArray> PickedFiles::roleNames() const
{
    return {{NameRole, "name"}, {PreviewRole, "preview"}, {IsVideoRole, "isVideo"}};
}

QList<UploadFile> PickedFiles::files() const
{
    QList<UploadFile> out;
    for (const auto& entry : m_entries)
        out.append(entry.file);
    return out;
}

void PickedFiles::append(const QList<UploadFile>& files)
{
    // Example: with limit 10, 8 files held and 5 offered, room is 2, so the first two land at rows
    // 8 and 9. A full list gives room 0, and nothing changes.
    const int room = qMin(int(files.size()), m_limit - count());
    if (room <= 0)
        return;
    beginInsertRows({}, count(), count() + room - 1);
    for (int i = 0; i < room; ++i)
        m_entries.append({files[i], previewAddress(files[i])});
    endInsertRows();
    Q_EMIT countChanged();
}

void PickedFiles::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    beginRemoveRows({}, index, index);
    m_entries.removeAt(index);
    endRemoveRows();
    Q_EMIT countChanged();
}

bool PickedFiles::move(int from, int gap)
{
    // Gaps `from` and `from + 1` sit on either side of the file itself, so dropping there changes
    // nothing and is refused.
    if (from < 0 || from >= count() || gap < 0 || gap > count() || gap == from || gap == from + 1)
        return false;
    // The model's own move counts destinations as gaps too.
    beginMoveRows({}, from, from, {}, gap);
    // QList::move takes the final index: with five files, moving file 1 into gap 4 ends at index
    // 3, because taking it out shifts the later files left.
    m_entries.move(from, gap > from ? gap - 1 : gap);
    endMoveRows();
    return true;
}
