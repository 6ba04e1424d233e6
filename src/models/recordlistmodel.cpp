/*
 * Turns one model row into a map by pairing each entry of roleNames() with what data() returns for
 * that role.
 */
#include "recordlistmodel.h"

QVariantMap rowByRoleName(const QAbstractListModel &model, int row)
{
    QVariantMap values;
    if (row < 0 || row >= model.rowCount())
        return values;
    const QModelIndex at = model.index(row);
    const QHash<int, QByteArray> names = model.roleNames();
    // Roles sharing a name would collapse into one entry, the last one visited in the hash's
    // unspecified order.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        values.insert(QString::fromUtf8(it.value()), model.data(at, it.key()));
    return values;
}

QVariantMap RecordListModel::get(int row) const
{
    return rowByRoleName(*this, row);
}
