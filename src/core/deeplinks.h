#pragma once

#include "localchannel.h"

#include <QObject>
#include <QUrl>

// One client per user: the first process serves the instance channel; a later launch hands
// its links (lumeno://...#/route) to it and ends. The running client opens the route named
// by a link's fragment.
class DeepLinkService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kScheme = "lumeno";
    static constexpr const char *kChannel = "instance";

    static DeepLinkService &instance();

    // The links among the command-line arguments.
    static QList<QUrl> linksIn(const QStringList &arguments);
    // True when this process is the running client; false when the links went to another.
    bool claimInstance(const QStringList &arguments);

    // Subscribes the shell: every link received from now on opens its route.
    void initDeepLinks();
    void cancel();
    // Pushes the route named by the link's fragment; a fragment that names no route, or a
    // route that needs an argument, is ignored with a warning.
    static bool openAppLink(const QUrl &link);

signals:
    void linkReceived(const QUrl &link);

private:
    DeepLinkService() = default;
    LocalChannel *m_channel = nullptr;
    QList<QUrl> m_pending;
    QMetaObject::Connection m_subscription;
};
