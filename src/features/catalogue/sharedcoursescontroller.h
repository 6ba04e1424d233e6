#pragma once

#include "core/controller.h"
#include "models/recordlistmodel.h"
#include "models/records.h"
#include "net/result.h"

#include <QList>
#include <qcoro/qcorotask.h>

class SharedRemoteDatasources;

// The public catalogue, fetched once per run right after the first frame and kept until
// the process ends: six lists that each change only when a fetch for them succeeds. A
// failed fetch shows its message as an error toast and keeps the list it had.
class SharedCoursesController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the service registry: Services.find()")
    Q_PROPERTY(RecordListModel *newestClasses READ newestClassesModel CONSTANT)
    Q_PROPERTY(RecordListModel *packages READ packagesModel CONSTANT)
    Q_PROPERTY(RecordListModel *bestRatedClasses READ bestRatedClassesModel CONSTANT)
    Q_PROPERTY(RecordListModel *bestSellersClasses READ bestSellersClassesModel CONSTANT)
    Q_PROPERTY(RecordListModel *featuredClasses READ featuredClassesModel CONSTANT)
    Q_PROPERTY(RecordListModel *freeClasses READ freeClassesModel CONSTANT)
    Q_PROPERTY(bool isCatalogueLoading READ isCatalogueLoading NOTIFY isCatalogueLoadingChanged)
public:
    explicit SharedCoursesController(SharedRemoteDatasources *datasource, QObject *parent = nullptr);

    // The catalogue's first fetch: the six lists at once; the flag is set until all have ended.
    void onReady() override;
    // The six lists at once; with showLoading false the flag is left alone.
    QCoro::Task<> fetchCatalogue(bool showLoading = true);

    QCoro::Task<> fetchFeaturedClasses();
    QCoro::Task<> fetchBestSellersClasses();
    QCoro::Task<> fetchBestRatedClasses();
    QCoro::Task<> fetchNewestClasses();
    QCoro::Task<> fetchFreeCoursesClasses();
    QCoro::Task<> fetchpackages();
    // The free courses again, started from a view without waiting.
    Q_INVOKABLE void requestFreeClasses();

    const QList<CourseModel> &newestClasses() const { return m_newest->items(); }
    const QList<Datum> &packages() const { return m_packages->items(); }
    const QList<CourseModel> &bestRatedClasses() const { return m_bestRated->items(); }
    const QList<CourseModel> &bestSellersClasses() const { return m_bestSellers->items(); }
    const QList<CourseModel> &featuredClasses() const { return m_featured->items(); }
    const QList<CourseModel> &freeClasses() const { return m_free->items(); }
    RecordListModel *newestClassesModel() const { return m_newest; }
    RecordListModel *packagesModel() const { return m_packages; }
    RecordListModel *bestRatedClassesModel() const { return m_bestRated; }
    RecordListModel *bestSellersClassesModel() const { return m_bestSellers; }
    RecordListModel *featuredClassesModel() const { return m_featured; }
    RecordListModel *freeClassesModel() const { return m_free; }
    bool isCatalogueLoading() const { return m_catalogueLoading; }

signals:
    void isCatalogueLoadingChanged();

private:
    template <typename T>
    QCoro::Task<> fill(QCoro::Task<Result<QList<T>>> request, RecordList<T> *list);
    void setCatalogueLoading(bool loading);

    SharedRemoteDatasources *m_datasource;
    RecordList<CourseModel> *m_newest;
    RecordList<Datum> *m_packages;
    RecordList<CourseModel> *m_bestRated;
    RecordList<CourseModel> *m_bestSellers;
    RecordList<CourseModel> *m_featured;
    RecordList<CourseModel> *m_free;
    bool m_catalogueLoading = false;
};
