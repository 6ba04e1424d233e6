#pragma once

#include "models/recordlistmodel.h"
#include "textmatch.h"

#include <QByteArray>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

// A list's rows whose text role holds every word of the query, compared as a reader
// compares text (see TextMatch); with an empty query, every row. The rows keep the source's
// order and roles, so a view's delegates read them as before. QML makes one through
// TextFilter.
class TextFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString roleName READ roleName WRITE setRoleName NOTIFY roleNameChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // Whether the query has a word to look for (a query of blanks or marks alone has none).
    Q_PROPERTY(bool filtering READ filtering NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit TextFilterModel(QObject *parent = nullptr);

    QString roleName() const { return m_roleName; }
    void setRoleName(const QString &name);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool filtering() const { return !m_words.isEmpty(); }
    int count() const { return rowCount(); }

    // The source's row of one of these rows (-1 for none).
    Q_INVOKABLE int sourceRow(int row) const;
    // The text with the query's words marked, as rich text (escaped, unmarked without a match).
    Q_INVOKABLE QString marked(const QString &text) const;

signals:
    void roleNameChanged();
    void queryChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void findRole();

    QString m_roleName;
    QString m_query;
    QStringList m_words;
    int m_role = -1;
};

// The filter as QML uses it: a list of records, the role to look in and the query; `rows` are
// the rows kept, for a view's model.
//     TextFilter { id: found; source: home.instructors; roleName: "fullName"; query: field.text }
//     GridView { model: found.rows }
class TextFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecordListModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString roleName READ roleName WRITE setRoleName NOTIFY roleNameChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool filtering READ filtering NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(TextFilterModel *rows READ rows CONSTANT)
public:
    explicit TextFilter(QObject *parent = nullptr);

    RecordListModel *source() const { return m_source; }
    void setSource(RecordListModel *source);
    QString roleName() const { return m_rows->roleName(); }
    void setRoleName(const QString &name) { m_rows->setRoleName(name); }
    QString query() const { return m_rows->query(); }
    void setQuery(const QString &query) { m_rows->setQuery(query); }
    bool filtering() const { return m_rows->filtering(); }
    int count() const { return m_rows->count(); }
    TextFilterModel *rows() const { return m_rows; }

    Q_INVOKABLE int sourceRow(int row) const { return m_rows->sourceRow(row); }
    Q_INVOKABLE QString marked(const QString &text) const { return m_rows->marked(text); }

signals:
    void sourceChanged();
    void roleNameChanged();
    void queryChanged();
    void countChanged();

private:
    TextFilterModel *m_rows;
    QPointer<RecordListModel> m_source;
};
