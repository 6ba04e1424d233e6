/*
 * Collects one row's values by asking the subclass's own roleNames() and data(), so it works for
 * any record type.
 */
#include "recordlistmodel.h"

QVariantMap RecordListModel::get(int row) const
{
    QVariantMap values;
    if (row < 0 || row >= count())
        return values;
    const QModelIndex at = index(row);
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        values.insert(QString::fromUtf8(it.value()), data(at, it.key()));
    return values;
}
