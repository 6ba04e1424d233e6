#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>
#include <utility>

// Every role of one row of a list model, by role name (an empty map for a row that does not
// exist): what the views' get(row) answers.
QVariantMap rowByRoleName(const QAbstractListModel &model, int row);

// An observable list of records for the views. Replacing the whole content is one model
// reset (one redraw); replacing one element is one dataChanged.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    virtual int count() const = 0;
    // Every role of one row, by role name (an empty map for a row that does not exist).
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();
};

// The list of one record type; each role is a name and the function that reads it.
template <typename T>
class RecordList : public RecordListModel {
public:
    using Role = std::pair<QByteArray, std::function<QVariant(const T &)>>;

    explicit RecordList(QList<Role> roles, QObject *parent = nullptr)
        : RecordListModel(parent), m_roles(std::move(roles))
    {}

    const QList<T> &items() const { return m_items; }
    // The records, writable for changes in place that this model does not signal (view
    // state kept in the records); the owner tells its views itself.
    QList<T> &mutableItems() { return m_items; }
    int count() const override { return int(m_items.size()); }

    void replaceAll(QList<T> items)
    {
        const bool countChanges = items.size() != m_items.size();
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
        if (countChanges)
            emit countChanged();
    }

    // The same records asked again (another language, say): when they are the rows shown,
    // by id and in the same order, they are told as changed data, so the views keep their
    // delegates, focus and scroll position; otherwise the list is replaced.
    void refresh(QList<T> items)
    {
        if constexpr (requires(const T &record) { record.id.has_value(); }) {
            bool same = !items.isEmpty() && items.size() == m_items.size();
            for (qsizetype row = 0; same && row < items.size(); ++row)
                same = items[row].id.has_value() && items[row].id == m_items[row].id;
            if (same) {
                m_items = std::move(items);
                emit dataChanged(index(0), index(int(m_items.size()) - 1));
                return;
            }
        }
        replaceAll(std::move(items));
    }

    // Adds the records at the end, in one change; nothing for an empty list.
    void append(QList<T> items)
    {
        if (items.isEmpty())
            return;
        beginInsertRows({}, count(), count() + int(items.size()) - 1);
        m_items.append(std::move(items));
        endInsertRows();
        emit countChanged();
    }

    void replaceAt(qsizetype row, T item)
    {
        if (row < 0 || row >= m_items.size())
            return;
        m_items[row] = std::move(item);
        const QModelIndex changed = index(int(row));
        emit dataChanged(changed, changed);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int slot = role - Qt::UserRole - 1;
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || slot < 0 || slot >= m_roles.size())
            return {};
        return m_roles.at(slot).second(m_items.at(index.row()));
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        for (int slot = 0; slot < m_roles.size(); ++slot)
            names.insert(Qt::UserRole + 1 + slot, m_roles.at(slot).first);
        return names;
    }

private:
    QList<Role> m_roles;
    QList<T> m_items;
};
