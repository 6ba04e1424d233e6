#pragma once

#include "core/controller.h"
#include "models/recordlistmodel.h"
#include "models/records.h"

#include <QList>
#include <qcoro/qcorotask.h>

class HomeRemoteDatasource;

// The platform's instructors, in a new random order after every fetch. Registered by the
// home page's teachers card and kept while the navigation shell's route exists; it fetches
// once, when it becomes ready. A failed fetch shows nothing and keeps the list.
class HomeDataController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the service registry: Services.find()")
    Q_PROPERTY(RecordListModel *instructors READ instructorsModel CONSTANT)
    Q_PROPERTY(bool fetchingInstructorsLoading READ fetchingInstructorsLoading NOTIFY fetchingInstructorsLoadingChanged)
public:
    explicit HomeDataController(HomeRemoteDatasource *datasource, QObject *parent = nullptr);

    void onReady() override;
    // With showLoading false the flag is left alone (the list stays shown).
    QCoro::Task<> fetchAllInstructors(bool showLoading = true);
    // Sets the flag and tells the views, whether or not it changed.
    void updateFetchingInstructorsLoading(bool loading);

    const QList<UserModel> &instructors() const { return m_instructors->items(); }
    RecordListModel *instructorsModel() const { return m_instructors; }
    bool fetchingInstructorsLoading() const { return m_fetchingInstructorsLoading; }

signals:
    void fetchingInstructorsLoadingChanged();

private:
    HomeRemoteDatasource *m_datasource;
    RecordList<UserModel> *m_instructors;
    bool m_fetchingInstructorsLoading = false;
};
