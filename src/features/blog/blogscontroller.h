#pragma once

#include "blogmodels.h"
#include "blogremotedatasource.h"
#include "core/controller.h"
#include "models/recordlistmodel.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

// Where the article list is scrolled: the view writes the largest position it can reach
// and its position; the controller listens, once it is ready, to the position alone (the
// reader's scrolling), not to the list growing.
class ScrollTracker : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(qreal maxPosition READ maxPosition WRITE setMaxPosition NOTIFY maxPositionChanged)
public:
    using QObject::QObject;
    qreal position() const { return m_position; }
    qreal maxPosition() const { return m_maxPosition; }
    void setPosition(qreal position);
    void setMaxPosition(qreal maxPosition);
    // The list's layout changed (a page added, the placeholders gone, a new size): both
    // values are taken without counting as a scroll.
    Q_INVOKABLE void relayout(qreal position, qreal maxPosition);

signals:
    void positionChanged();
    void maxPositionChanged();

private:
    qreal m_position = 0;
    qreal m_maxPosition = 0;
};

// The blog's articles, loaded page by page as the reader nears the end of the list, and
// its categories. Pages are appended; a language switch asks again for those loaded.
class BlogsController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the service registry: Services.find()")
    Q_PROPERTY(RecordListModel *blogs READ blogsModel CONSTANT)
    Q_PROPERTY(bool isBlogsLoading READ isBlogsLoading NOTIFY isBlogsLoadingChanged)
    Q_PROPERTY(RecordListModel *blogCategories READ categoriesModel CONSTANT)
    Q_PROPERTY(ScrollTracker *scrollController READ scrollController CONSTANT)
public:
    // Closer to the end than this, in logical pixels, and the next page is asked for.
    static constexpr qreal kNextPageDistance = 200;

    explicit BlogsController(BlogRemoteDatasource datasource = BlogRemoteDatasource(), QObject *parent = nullptr);

    // The categories and the first page, started without waiting, then the scroll trigger.
    void onReady() override;
    void onClose() override;
    // The next page: offset = the articles held; appended in one change.
    QCoro::Task<> getData();
    QCoro::Task<> getCategories();

    const QList<BlogModel> &blogs() const { return m_blogs->items(); }
    const QList<BasicModel> &blogCategories() const { return m_categories->items(); }
    RecordListModel *blogsModel() const { return m_blogs; }
    RecordListModel *categoriesModel() const { return m_categories; }
    bool isBlogsLoading() const { return m_loading; }
    ScrollTracker *scrollController() const { return m_scroll; }

signals:
    void isBlogsLoadingChanged();
    // The loaded articles were asked again (after a language switch) and replaced.
    void articlesReloaded();

private:
    void setLoading(bool loading);
    void scrolled();
    // The pages loaded so far, again, in the current language.
    QCoro::Task<> reload();

    BlogRemoteDatasource m_datasource;
    RecordList<BlogModel> *m_blogs;
    RecordList<BasicModel> *m_categories;
    QPointer<ScrollTracker> m_scroll;
    bool m_loading = false;
    // The last page came back short or empty: nothing more is asked while the list is
    // shown (a language switch asks again).
    bool m_atEnd = false;
    // A reload is running: the reader's scrolling asks for nothing until it has ended.
    bool m_reloading = false;
    // The last reload failed: the list still holds the articles of the language before.
    bool m_stale = false;
    // Counts the reloads: an answer asked before the latest one is dropped.
    int m_generation = 0;
};
