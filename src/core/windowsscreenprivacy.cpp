/*
 * Turns method names arriving on a local channel into a hidden flag and a jump to the blank page.
 * startListening() opens the channel once, and handleMethodCall() updates the flag first and then
 * navigates if it is set.
 */
#include "windowsscreenprivacy.h"

#include "localchannel.h"
#include "logger.h"
#include "navigator.h"

void WindowsScreenPrivacy::startListening()
{
    if (m_channel)
        return;
    m_channel = new LocalChannel(QString::fromLatin1(kChannel), this);
    const bool listening =
        m_channel->listen([this](const QString &method, const QJsonValue &) { handleMethodCall(method); });
    if (!listening)
        qCWarning(lcApp) << "The screen-capture channel is served by another process";
}

void WindowsScreenPrivacy::handleMethodCall(const QString &method, const QVariantList &)
{
    logger().error(QStringLiteral("method called ") + method);
    if (method == QLatin1String("security_alert") || method == QLatin1String("hideApp"))
        setHidden(true);
    else if (method == QLatin1String("showApp"))
        setHidden(false);
    // Every call that finds the flag set opens the blank page afresh.
    if (m_isHidden) {
        // The flag is tested, not the method name: an unknown method also lands here while hidden,
        // whereas "showApp" has just cleared the flag and does not.
        emit blankPageRequested();
        Navigator::instance().offAllNamed(QStringLiteral("/blankPage"));
    }
}

void WindowsScreenPrivacy::setHidden(bool hidden)
{
    if (hidden == m_isHidden)
        return;
    // Stored before the signal, so slots reading isHidden() see the new value.
    m_isHidden = hidden;
    emit isHiddenChanged();
}
