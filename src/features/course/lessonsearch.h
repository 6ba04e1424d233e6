#pragma once

#include "coursecontent.h"
#include "ui/textmatch.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

class DCourseVideosScreenState;

// The lessons of the course on screen whose titles hold every word of the query, compared
// as a reader compares text (TextMatch), in the order of the tree, each with its chapter's
// title and the words marked. A lesson is any row the tree shows that is not a chapter or a
// group. The titles are folded once per content; each query is a scan over them. QML makes
// one through LessonSearch.
class LessonSearchModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The lessons found come with a LessonSearch")
    Q_PROPERTY(DCourseVideosScreenState *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // Whether the query has a word to look for; without one the tree stays in view.
    Q_PROPERTY(bool filtering READ filtering NOTIFY queryChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // the lesson's title, or null
        MarkedTitleRole, // the title as rich text with the words marked (empty without a title)
        ChapterTitleRole, // the chapter's title, or null
        ItemIdRole,
        IsPdfRole,
        VideoUrlRole,
    };

    explicit LessonSearchModel(QObject *parent = nullptr);

    DCourseVideosScreenState *screen() const { return m_screen; }
    void setScreen(DCourseVideosScreenState *screen);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool filtering() const { return !m_words.isEmpty(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Every role of one row, by name.
    Q_INVOKABLE QVariantMap get(int row) const;

    // Opens the way to a found lesson in the tree (its chapter and the groups above it) and
    // gives its row there, or -1 when it is not in the tree.
    Q_INVOKABLE int reveal(int row);

signals:
    void screenChanged();
    void queryChanged();
    void countChanged();
    // The rows were found anew (a new query or new content).
    void searched();

private:
    struct Lesson {
        int chapter = 0;
        QList<int> path; // indices from the chapter's items down to the lesson
        TextMatch::Folded title;
    };

    void contentReplaced();
    void buildIndex();
    void search();
    const ContentItem *item(const Lesson &lesson) const;

    QPointer<DCourseVideosScreenState> m_screen;
    QString m_query;
    QStringList m_words;
    bool m_indexed = false;
    QList<Lesson> m_lessons;
    QList<int> m_found; // the lessons found, by their place in m_lessons
};

// The search as QML uses it: the screen whose lessons it looks through and the query;
// `results` are the lessons found, for a view's model.
//     LessonSearch { id: search; screen: screenState; query: field.text }
//     ListView { model: search.results }
class LessonSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DCourseVideosScreenState *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool filtering READ filtering NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(LessonSearchModel *results READ results CONSTANT)
public:
    explicit LessonSearch(QObject *parent = nullptr);

    DCourseVideosScreenState *screen() const { return m_results->screen(); }
    void setScreen(DCourseVideosScreenState *screen) { m_results->setScreen(screen); }
    QString query() const { return m_results->query(); }
    void setQuery(const QString &query) { m_results->setQuery(query); }
    bool filtering() const { return m_results->filtering(); }
    int count() const { return m_results->rowCount(); }
    LessonSearchModel *results() const { return m_results; }

    Q_INVOKABLE int reveal(int row) { return m_results->reveal(row); }

signals:
    void screenChanged();
    void queryChanged();
    void countChanged();
    void searched();

private:
    LessonSearchModel *m_results;
};
