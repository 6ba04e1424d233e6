#include "windowsscreenprivacy.h"

#include "logger.h"

void WindowsScreenPrivacy::startListening()
{
    m_listening = true;
}

void WindowsScreenPrivacy::handleMethodCall(const QString &method, const QVariantList &)
{
    logger().error(QStringLiteral("method called ") + method);
    if (method == QLatin1String("security_alert") || method == QLatin1String("hideApp"))
        setHidden(true);
    else if (method == QLatin1String("showApp"))
        setHidden(false);
    if (m_isHidden)
        emit blankPageRequested();
}

void WindowsScreenPrivacy::setHidden(bool hidden)
{
    if (hidden == m_isHidden)
        return;
    m_isHidden = hidden;
    emit isHiddenChanged();
}
