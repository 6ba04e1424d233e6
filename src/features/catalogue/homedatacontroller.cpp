#include "homedatacontroller.h"

#include "core/translationservice.h"
#include "homeremotedatasource.h"
#include "models/recordroles.h"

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
    QPointer<HomeDataController> self(this);
    if (showLoading)
        updateFetchingInstructorsLoading(true);
    Result<QList<UserModel>> result = co_await m_datasource->fetchAllInstructors();
    if (!self)
        co_return;
    if (result.isSuccess()) {
        QList<UserModel> instructors = std::move(result.value());
        std::shuffle(instructors.begin(), instructors.end(), *QRandomGenerator::global());
        self->m_instructors->replaceAll(std::move(instructors));
    }
    if (showLoading)
        self->updateFetchingInstructorsLoading(false);
}

void HomeDataController::updateFetchingInstructorsLoading(bool loading)
{
    m_fetchingInstructorsLoading = loading;
    emit fetchingInstructorsLoadingChanged();
}
