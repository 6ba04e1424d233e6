/*
 * Each shadow is drawn as an opaque rounded box in an 8-bit mask, blurred there, coloured, and
 * then stretched over its place around the box. The setters store their values and ask for a
 * repaint; paint then renders each shadow afresh from the parsed list, in list order, so later
 * ones lie over earlier ones. sigmaOf ties the parts together: the reach reported to the outside,
 * the room around the mask and the strength of the blur all come from it.
 */
#include "shadowpainter.h"

#include <QJSValue>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// A radius of 0 gives 0 and not 0.5, so a shadow without blur keeps a sharp edge. A radius of 10
// gives about 6.27.
qreal sigmaOf(qreal blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// One pass of a box blur of the given radius along rows (or columns) of an 8-bit image.
void boxBlurPass(QImage &image, int radius, bool alongRows)
{
    const int lines = alongRows ? image.height() : image.width();
    const int length = alongRows ? image.width() : image.height();
    const qsizetype stride = image.bytesPerLine();
    uchar *bits = image.bits();
    // The line is copied first because the results overwrite the pixels that later windows still
    // have to read.
    QList<int> line(length);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & { return alongRows ? bits[l * stride + i] : bits[i * stride + l]; };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        // This is the window around pixel 0. Pixels beyond the ends count as 0 while the divisor
        // stays the full window, so the shadow fades out at the image's edge.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    }
}

} // namespace

ShadowPainter::ShadowPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

ShadowPainter::Shadow ShadowPainter::fromVariant(const QVariant &value)
{
    QVariantMap map = value.toMap();
    // A JavaScript object from QML can arrive wrapped in a QJSValue, which has to be unwrapped
    // before it gives a map.
    if (map.isEmpty() && value.canConvert<QJSValue>())
        map = value.value<QJSValue>().toVariant().toMap();
    Shadow shadow;
    const QVariant color = map.value(QStringLiteral("color"));
    // A missing or unreadable colour ends up invalid, and render then draws nothing for that
    // shadow. Missing numbers become 0.
    shadow.color = color.canConvert<QColor>() && color.value<QColor>().isValid() ? color.value<QColor>()
                                                                                 : QColor(color.toString());
    shadow.blurRadius = map.value(QStringLiteral("blurRadius")).toReal();
    shadow.offsetX = map.value(QStringLiteral("offsetX")).toReal();
    shadow.offsetY = map.value(QStringLiteral("offsetY")).toReal();
    shadow.spreadRadius = map.value(QStringLiteral("spreadRadius")).toReal();
    return shadow;
}

void ShadowPainter::setShadows(const QVariantList &shadows)
{
    // The list is kept as it was given for the property's getter; painting and reach use only the
    // parsed copy, so both must change together.
    m_shadowList = shadows;
    m_shadows.clear();
    for (const QVariant &value : shadows)
        m_shadows.append(fromVariant(value));
    emit shadowsChanged();
    update();
}

void ShadowPainter::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void ShadowPainter::setMargin(qreal margin)
{
    if (qFuzzyCompare(margin, m_margin))
        return;
    m_margin = margin;
    emit marginChanged();
    update();
}

qreal ShadowPainter::reach() const
{
    qreal farthest = 0;
    for (const Shadow &shadow : m_shadows)
        farthest = std::max(farthest, reachOf(shadow));
    return farthest;
}

qreal ShadowPainter::reachOf(const Shadow &shadow)
{
    // Blur 10, spread 2 and a vertical offset of 4 reach 19 + 2 + 4 = 25. A negative spread counts
    // as 0 here, and the larger offset is applied to all sides, so the result suits one margin all
    // round.
    return std::ceil(3 * sigmaOf(shadow.blurRadius)) + std::max<qreal>(0, shadow.spreadRadius)
        + std::max(std::abs(shadow.offsetX), std::abs(shadow.offsetY));
}

QImage ShadowPainter::render(const QSizeF &box, qreal radius, const Shadow &shadow, qreal *extent)
{
    const qreal sigma = sigmaOf(shadow.blurRadius);
    const qreal spread = shadow.spreadRadius;
    *extent = std::ceil(3 * sigma) + spread;
    // For a box of 100 by 50 with blur 10 and spread 2, the extent is 21 and the picture covers
    // 142 by 92. The extent is set even when a null image is returned.
    const QSizeF logical(box.width() + 2 * *extent, box.height() + 2 * *extent);
    if (logical.isEmpty() || !shadow.color.isValid() || shadow.color.alpha() == 0)
        return {};
    // A wide blur is smooth: it is computed on a smaller image and drawn scaled up.
    const qreal scale = sigma > 2 ? std::max<qreal>(0.125, 2.0 / sigma) : 1.0;
    // Above sigma 2 the scale brings the blur down to a sigma of 2 pixels, until the floor of one
    // eighth is met at sigma 16. In the example the scale is about 0.319 and the mask 46 by 30
    // pixels.
    const QSize pixels(std::max(1, int(std::ceil(logical.width() * scale))),
                       std::max(1, int(std::ceil(logical.height() * scale))));
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The mask stores only opacity, so the brush's colour does not matter. The painter's own
        // block ends it before the blur writes to the same pixels.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const qreal inset = (*extent - spread) * scale;
        const QRectF shape(inset, inset, (box.width() + 2 * spread) * scale, (box.height() + 2 * spread) * scale);
        // A negative spread larger than the radius would give a negative corner, so it stops at
        // square corners.
        const qreal corner = std::max<qreal>(0, radius + spread) * scale;
        painter.drawRoundedRect(shape, corner, corner);
    }
    // Three box blurs make a close Gaussian; each box of radius r adds r(r+1)/3 to the variance.
    const qreal scaledSigma = sigma * scale;
    // Three boxes give a variance of r(r+1); setting that equal to sigma squared and solving for r
    // gives this formula. Sigma 2 gives 1.56, rounded to 2. The minimum of 1 keeps a very small
    // blur from rounding away to none.
    const int boxRadius =
        scaledSigma > 0 ? std::max(1, int(std::lround(std::sqrt(scaledSigma * scaledSigma + 0.25) - 0.5))) : 0;
    if (boxRadius > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurPass(mask, boxRadius, true);
            boxBlurPass(mask, boxRadius, false);
        }
    }
    QImage colored(pixels, QImage::Format_ARGB32_Premultiplied);
    const QRgb base = shadow.color.rgba();
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar *in = mask.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(colored.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int alpha = qAlpha(base) * in[x] / 255;
            // The format wants colours already multiplied by alpha. Colour alpha 128 at coverage
            // 85 gives alpha 42, and a red of 200 is then stored as 32.
            out[x] = qRgba(qRed(base) * alpha / 255, qGreen(base) * alpha / 255, qBlue(base) * alpha / 255, alpha);
        }
    }
    return colored;
}

void ShadowPainter::paint(QPainter *painter)
{
    const QSizeF box(width() - 2 * m_margin, height() - 2 * m_margin);
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Shadow &shadow : m_shadows) {
        qreal extent = 0;
        const QImage image = render(box, m_radius, shadow, &extent);
        if (image.isNull())
            continue;
        // With a margin of 25, an extent of 21 and a vertical offset of 4, the 92 high picture of
        // a 50 high box starts at 8 and ends at 100, exactly the item's lower edge.
        const QRectF target(m_margin - extent + shadow.offsetX, m_margin - extent + shadow.offsetY,
                            box.width() + 2 * extent, box.height() + 2 * extent);
        painter->drawImage(target, image);
    }
}
