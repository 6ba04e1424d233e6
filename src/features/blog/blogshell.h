#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

// What the blog's screens ask of the application: the articles' controller and the way
// into the list and into one article, and the report of a comment.
class BlogShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static BlogShell *create(QQmlEngine *, QJSEngine *) { return new BlogShell; }

    // Registers the articles' controller (a registered one stays in use) for as long as
    // the navigation shell's route exists: the list keeps its articles between visits.
    static void registerBlogs();
    // Registers it, then pushes the article list.
    Q_INVOKABLE void openBlogs();
    // Pushes the article page for the article at row of the list; false for no such row.
    Q_INVOKABLE bool openArticle(int row);
    // Files a report of the comment with the reader's reason, without waiting for the
    // answer (its toast follows it). False, and nothing sent, for a blank reason or no id.
    Q_INVOKABLE bool report(const QVariant &commentId, const QString &text);
    // Whether a report can name this comment: its id is a number.
    Q_INVOKABLE bool isReportable(const QVariant &commentId) const;

private:
    BlogShell() = default;
};
