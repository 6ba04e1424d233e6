/*
 * Fetches the instructors and keeps them in one list model for the views. The first fetch starts
 * in onReady and a language switch starts another; both run through fetchAllInstructors. Its
 * showLoading argument decides the order as well as the flag: with it the answer is shuffled,
 * without it the order on screen is kept.
 */
#include "homedatacontroller.h"

#include "core/translationservice.h"
#include "homeremotedatasource.h"
#include "models/recordroles.h"

#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>

HomeDataController::HomeDataController(HomeRemoteDatasource *datasource, QObject *parent)
    : Controller(parent), m_datasource(datasource), m_instructors(new RecordList<UserModel>(RecordRoles::user(), this))
{
    // Names and bios come in the request's language: a switch asks again.
    connect(TranslationService::instance(), &TranslationService::languageChanged, this,
            [this] { fetchAllInstructors(m_instructors->items().isEmpty()); });
}

void HomeDataController::onReady()
{
    fetchAllInstructors();
}

QCoro::Task<> HomeDataController::fetchAllInstructors(bool showLoading)
{
    // The controller may be destroyed while the request waits, so members are touched after the
    // co_await only once self is checked.
    QPointer<HomeDataController> self(this);
    if (showLoading)
        updateFetchingInstructorsLoading(true);
    Result<QList<UserModel>> result = co_await m_datasource->fetchAllInstructors();
    if (!self)
        co_return;
    if (result.isSuccess()) {
        QList<UserModel> instructors = std::move(result.value());
        if (showLoading) {
            std::shuffle(instructors.begin(), instructors.end(), *QRandomGenerator::global());
            self->m_instructors->replaceAll(std::move(instructors));
        } else {
            // Asked again for another language: the grid keeps the order it shows.
            QHash<qint64, qsizetype> shownAt;
            const QList<UserModel> &shown = self->m_instructors->items();
            for (qsizetype row = 0; row < shown.size(); ++row)
                shownAt.insert(shown[row].id.value_or(-1), row);
            // Instructors not shown before get the position shown.size() and go last, in the
            // server's order because the sort is stable. With 5, 2, 9 shown, an answer of 2, 7, 9,
            // 5 becomes 5, 2, 9, 7.
            std::stable_sort(instructors.begin(), instructors.end(), [&](const UserModel &a, const UserModel &b) {
                return shownAt.value(a.id.value_or(-1), shown.size()) < shownAt.value(b.id.value_or(-1), shown.size());
            });
            self->m_instructors->refresh(std::move(instructors));
        }
    }
    // This stands outside the success branch so that a failed fetch also ends the loading state.
    if (showLoading)
        self->updateFetchingInstructorsLoading(false);
}

void HomeDataController::updateFetchingInstructorsLoading(bool loading)
{
    m_fetchingInstructorsLoading = loading;
    emit fetchingInstructorsLoadingChanged();
}
