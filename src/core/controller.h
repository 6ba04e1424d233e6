#pragma once

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

// A long-lived object of one feature, owned by the service registry. The registry calls
// onInit when it makes the instance, onReady after the next frame drawn after that, and
// onClose when the entry is removed.
class Controller : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QObject::QObject;
    ~Controller() override = default;

    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}
};
