/*
 * Narrows a source model to the rows whose chosen role holds the query's words, and wraps that
 * proxy in an object for QML. A new source or role name makes findRole look up the role's number
 * again; a new query is split into folded words, which filterAcceptsRow tests against each row's
 * folded text. TextFilter holds only the source itself and relays the proxy's signals.
 */
#include "textfiltermodel.h"

TextFilterModel::TextFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // The role's number is known once the source is.
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, [this] {
        findRole();
        invalidateFilter();
    });
    connect(this, &QAbstractItemModel::modelReset, this, &TextFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsInserted, this, &TextFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &TextFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &TextFilterModel::countChanged);
}

void TextFilterModel::setRoleName(const QString &name)
{
    if (name == m_roleName)
        return;
    m_roleName = name;
    findRole();
    invalidateFilter();
    emit roleNameChanged();
}

void TextFilterModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    const QStringList words = TextMatch::words(query);
    // A blank typed after "anna" gives the same words, so the rows are not filtered again, yet
    // queryChanged still goes out for the new text.
    const bool changed = words != m_words;
    m_words = words;
    // The rows first: whoever follows the query finds them filtered.
    if (changed)
        invalidateFilter();
    emit queryChanged();
}

void TextFilterModel::findRole()
{
    // Stays -1 without a source or a role of that name; a query with words then keeps no rows.
    m_role = -1;
    if (!sourceModel())
        return;
    const QByteArray wanted = m_roleName.toUtf8();
    const QHash<int, QByteArray> names = sourceModel()->roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == wanted)
            m_role = it.key();
    }
}

bool TextFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_words.isEmpty())
        return true;
    if (m_role < 0 || !sourceModel())
        return false;
    const QString text = sourceModel()->data(sourceModel()->index(sourceRow, 0, sourceParent), m_role).toString();
    return TextMatch::matches(TextMatch::folded(text), m_words);
}

int TextFilterModel::sourceRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return mapToSource(index(row, 0)).row();
}

QString TextFilterModel::marked(const QString &text) const
{
    // Takes fold rather than folded, as its start and end lists lead matches back to positions in
    // the original text.
    return TextMatch::marked(text, TextMatch::find(TextMatch::fold(text), m_words));
}

TextFilter::TextFilter(QObject *parent) : QObject(parent), m_rows(new TextFilterModel(this))
{
    connect(m_rows, &TextFilterModel::roleNameChanged, this, &TextFilter::roleNameChanged);
    connect(m_rows, &TextFilterModel::queryChanged, this, &TextFilter::queryChanged);
    connect(m_rows, &TextFilterModel::countChanged, this, &TextFilter::countChanged);
}

void TextFilter::setSource(RecordListModel *source)
{
    if (source == m_source)
        return;
    m_source = source;
    // Emits sourceModelChanged, so the role is found in the new source before sourceChanged goes
    // out.
    m_rows->setSourceModel(source);
    emit sourceChanged();
}
