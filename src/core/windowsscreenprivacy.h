#pragma once

#include "controller.h"

#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

class LocalChannel;

// Receives the reports of the host's screen-capture guard on the "screen_privacy" channel
// and keeps the flag that makes the shell cover the window with black.
class WindowsScreenPrivacy : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers come from the service registry: Services.find()")
    Q_PROPERTY(bool isHidden READ isHidden NOTIFY isHiddenChanged)
public:
    static constexpr const char *kChannel = "screen_privacy";

    using Controller::Controller;
    bool isHidden() const { return m_isHidden; }

    // Answers the native guard's calls on the "screen_privacy" channel from now on.
    void startListening();
    // Handles one method call of the channel; arguments are ignored and the answer is empty.
    Q_INVOKABLE void handleMethodCall(const QString &method, const QVariantList &arguments = {});

signals:
    void isHiddenChanged();
    // Asks the navigator to replace every route by the blank page.
    void blankPageRequested();

private:
    void setHidden(bool hidden);
    bool m_isHidden = false;
    LocalChannel *m_channel = nullptr;
};
