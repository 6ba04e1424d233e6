/*
 * Loads the catalogue's six lists side by side and puts each into its own list model.
 * fetchCatalogue starts the six fetch methods, each of which pairs a datasource request with its
 * target list and hands both to fill. fill awaits the answer and then updates the list or shows
 * the error. The lists do not depend on one another, so one failure leaves the other five to
 * arrive, while the loading flag covers the whole group.
 */
#include "sharedcoursescontroller.h"

#include "core/translationservice.h"
#include "features/shared/sharedremotedatasources.h"
#include "net/toastutils.h"
#include "recordroles.h"

#include <QPointer>

namespace {

ClassesOptions sortedBy(const QString &sort)
{
    ClassesOptions options;
    options.sort = sort;
    return options;
}

ClassesOptions freeOnly()
{
    ClassesOptions options;
    options.free = true;
    return options;
}

} // namespace

SharedCoursesController::SharedCoursesController(SharedRemoteDatasources *datasource, QObject *parent)
    : Controller(parent), m_datasource(datasource), m_newest(new RecordList<CourseModel>(RecordRoles::course(), this)),
      m_packages(new RecordList<Datum>(RecordRoles::package(), this)),
      m_bestRated(new RecordList<CourseModel>(RecordRoles::course(), this)),
      m_bestSellers(new RecordList<CourseModel>(RecordRoles::course(), this)),
      m_featured(new RecordList<CourseModel>(RecordRoles::course(), this)),
      m_free(new RecordList<CourseModel>(RecordRoles::course(), this))
{
    // Titles and descriptions come in the request's language: a switch asks again, keeping
    // the lists shown while it runs.
    connect(TranslationService::instance(), &TranslationService::languageChanged, this, [this] {
        // One filled list is enough to make this false: the refetch then runs without the loading
        // flag, so what is shown stays in view.
        const bool empty = m_newest->items().isEmpty() && m_packages->items().isEmpty()
            && m_bestRated->items().isEmpty() && m_bestSellers->items().isEmpty() && m_featured->items().isEmpty()
            && m_free->items().isEmpty();
        fetchCatalogue(empty);
    });
}

void SharedCoursesController::onReady()
{
    fetchCatalogue();
}

QCoro::Task<> SharedCoursesController::fetchCatalogue(bool showLoading)
{
    // Guards the flag after the loop, as the controller may go while the fetches run. The loop
    // itself touches only the tasks, which are locals of this coroutine.
    QPointer<SharedCoursesController> self(this);
    if (showLoading)
        setCatalogueLoading(true);
    // Each task starts at once and runs on its own; the awaits below only wait for the ends.
    QCoro::Task<> fetches[] = {fetchpackages(),      fetchFeaturedClasses(),  fetchFreeCoursesClasses(),
                               fetchNewestClasses(), fetchBestRatedClasses(), fetchBestSellersClasses()};
    // The order of waiting does not matter: a task that has already ended is passed at once, so
    // the loop lasts about as long as the slowest fetch.
    for (QCoro::Task<> &fetch : fetches)
        co_await fetch;
    if (self && showLoading)
        self->setCatalogueLoading(false);
}

template <typename T>
QCoro::Task<> SharedCoursesController::fill(QCoro::Task<Result<QList<T>>> request, RecordList<T> *list)
{
    // The guard is on the list, which is the controller's child and is destroyed with it. An
    // answer that comes after that is dropped, with no toast.
    QPointer<RecordList<T>> target(list);
    Result<QList<T>> result = co_await request;
    if (!target)
        co_return;
    // A failed request leaves its list as it was, and each failure shows its own toast, so a fetch
    // in which all six fail shows six.
    if (result.isFailure())
        ToastUtils::showError(result.failure().message());
    else
        target->refresh(std::move(result.value()));
}

QCoro::Task<> SharedCoursesController::fetchFeaturedClasses()
{
    // This is no coroutine itself: it passes on fill's task, and the request is made during the
    // call. The other fetch methods work the same way.
    return fill(m_datasource->fetchFeaturedCourses(), m_featured);
}

QCoro::Task<> SharedCoursesController::fetchBestSellersClasses()
{
    return fill(m_datasource->fetchClasses(sortedBy(QStringLiteral("bestsellers"))), m_bestSellers);
}

QCoro::Task<> SharedCoursesController::fetchBestRatedClasses()
{
    return fill(m_datasource->fetchClasses(sortedBy(QStringLiteral("best_rates"))), m_bestRated);
}

QCoro::Task<> SharedCoursesController::fetchNewestClasses()
{
    return fill(m_datasource->fetchClasses(sortedBy(QStringLiteral("newest"))), m_newest);
}

QCoro::Task<> SharedCoursesController::fetchFreeCoursesClasses()
{
    return fill(m_datasource->fetchClasses(freeOnly()), m_free);
}

QCoro::Task<> SharedCoursesController::fetchpackages()
{
    return fill(m_datasource->fetchPackages(), m_packages);
}

void SharedCoursesController::requestFreeClasses()
{
    // The task is dropped and runs on by itself. Only the free list is asked for again, and the
    // catalogue's loading flag does not change.
    fetchFreeCoursesClasses();
}

void SharedCoursesController::setCatalogueLoading(bool loading)
{
    if (loading == m_catalogueLoading)
        return;
    m_catalogueLoading = loading;
    emit isCatalogueLoadingChanged();
}
