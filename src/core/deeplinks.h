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
    // A warning quotes at most this many characters of a link.
    static constexpr int kQuotedChars = 200;
    // A link that comes sooner than this after the last one opened is ignored: a burst of
    // links (a launch with a hundred of them) opens one route, not a pile of pages.
    static constexpr int kLinkIntervalMs = 300;

    static DeepLinkService &instance();

    // The links among the command-line arguments.
    static QList<QUrl> linksIn(const QStringList &arguments);
    // True when this process is the running client; false when the links went to another.
    bool claimInstance(const QStringList &arguments);

    // Subscribes the shell: every link received from now on opens its route.
    void initDeepLinks();
    void cancel();
    // Pushes the route named by the link's fragment. Ignored with a warning: a link of
    // another scheme, a fragment that names no route or a route that needs an argument, a
    // link that comes right after another, and every link while the screen-capture guard's
    // blank page is up (that page promises that nothing leads anywhere else).
    static bool openAppLink(const QUrl &link);
    // The link as a warning quotes it: percent-encoded, so no control character reaches the
    // log, and cut after kQuotedChars characters.
    static QString quoted(const QUrl &link);

signals:
    void linkReceived(const QUrl &link);
    // A second launch asked the running client to come to the front.
    void activationRequested();

private:
    DeepLinkService() = default;
    LocalChannel *m_channel = nullptr;
    QList<QUrl> m_pending;
    QMetaObject::Connection m_subscription;
};
