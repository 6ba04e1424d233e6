/*
 * Holds the one window size behind the scaling factors and signals bindings only when it really
 * changes.
 */
#include "screenutil.h"

ScreenUtil *ScreenUtil::instance()
{
    static ScreenUtil *util = new ScreenUtil;
    return util;
}

ScreenUtil *ScreenUtil::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void ScreenUtil::setSize(qreal width, qreal height)
{
    // A zero or negative size is ignored, keeping the last usable factors.
    if (width <= 0 || height <= 0 || (qFuzzyCompare(width, m_width) && qFuzzyCompare(height, m_height)))
        return;
    m_width = width;
    m_height = height;
    emit sizeChanged();
}
