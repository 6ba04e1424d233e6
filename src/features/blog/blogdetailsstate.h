#pragma once

#include "blogmodels.h"
#include "models/recordlistmodel.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QThread>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One article as its page shows it, with its comments: their replies are a list of maps
// in the row ("replies"), each with the fields of a person line.
class BlogDetailsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The route's argument: the article (a BlogModel), or nothing.
    Q_PROPERTY(QVariant article READ article WRITE setArticle NOTIFY articleChanged)
    // Whether the body is shown, and the article it shows: "id", "title", "image",
    // "content", "createdAt", "category" (absent ones undefined), and "author" (a person
    // line's map) when the article has one.
    Q_PROPERTY(bool hasBlog READ hasBlog NOTIFY blogChanged)
    Q_PROPERTY(QVariantMap blog READ blog NOTIFY blogChanged)
    Q_PROPERTY(RecordListModel *comments READ comments CONSTANT)
    // The comments are the prepared ones (until then the list is empty and no empty state
    // shows).
    Q_PROPERTY(bool commentsReady READ commentsReady NOTIFY blogChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
public:
    explicit BlogDetailsState(QObject *parent = nullptr);

    // Once, after the page's first frame: takes the argument as the article, runs the
    // signed-in test (showing the article at once when it passes, its comments not yet),
    // and starts the comment processing on a worker thread; the processed article and its
    // comments are shown when it arrives, unless the page has been closed meanwhile.
    Q_INVOKABLE void start();

    QVariant article() const { return m_argument; }
    void setArticle(const QVariant &article);
    bool hasBlog() const { return m_shown.has_value(); }
    QVariantMap blog() const;
    RecordListModel *comments() const { return m_comments; }
    bool isLoggedIn() const { return m_loggedIn; }
    bool commentsReady() const { return m_commentsReady; }
    // The thread the last processing ran on (null before it has finished).
    QThread *processingThread() const { return m_processingThread; }

    // A person line's fields: "fullName", "avatar", "roleName" (absent ones undefined);
    // an empty map for no person.
    static QVariantMap person(const std::optional<UserModel> &user);

signals:
    void articleChanged();
    void blogChanged();
    void isLoggedInChanged();
    // The processed article has been shown.
    void processed();

private:
    struct Result {
        BlogModel article;
        QThread *thread = nullptr;
    };
    void show(BlogModel article, bool withComments);
    // Prepares the article's comments on a worker and shows the result.
    void process(const BlogModel &article);

    QVariant m_argument;
    std::optional<BlogModel> m_blog; // the page's article once started
    std::optional<BlogModel> m_shown; // the article the body draws
    RecordList<Comments> *m_comments;
    bool m_loggedIn = false;
    bool m_commentsReady = false;
    bool m_started = false;
    QPointer<QFutureWatcher<Result>> m_watcher;
    QThread *m_processingThread = nullptr;
};
