#include "tintedicons.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QRegularExpression>

TintedIconProvider::TintedIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage TintedIconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Only plain names under the icons' folder.
    static const QRegularExpression pattern(QStringLiteral("^([0-9A-Fa-f]{6})/([a-z0-9_]+(?:/[a-z0-9_]+)*)$"));
    const QRegularExpressionMatch match = pattern.match(id);
    if (!match.hasMatch())
        return {};
    QImageReader reader(QStringLiteral(":/assets/svgs/%1.svg").arg(match.captured(2)));
    QSize target = requestedSize;
    if (target.width() <= 0 || target.height() <= 0)
        target = reader.size();
    if (target.isEmpty())
        return {};
    reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), QColor(QLatin1Char('#') + match.captured(1)));
    painter.end();
    if (size)
        *size = image.size();
    return image;
}

RoundedPictureProvider::RoundedPictureProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage RoundedPictureProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Only plain names under the pictures' folder.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2})/([a-z0-9_]+(?:/[a-z0-9_]+)*)\\.svg$"));
    const QRegularExpressionMatch match = pattern.match(id);
    if (!match.hasMatch())
        return {};
    QImageReader reader(QStringLiteral(":/assets/svgs/%1.svg").arg(match.captured(2)));
    QSize target = requestedSize;
    if (target.width() <= 0 || target.height() <= 0)
        target = reader.size();
    if (target.isEmpty())
        return {};
    reader.setScaledSize(target);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(picture);
    const qreal radius = target.height() * match.captured(1).toInt() / 100.0;
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(target)), radius, radius);
    painter.end();
    if (size)
        *size = image.size();
    return image;
}

void addImageProviders(QQmlEngine &engine)
{
    engine.addImageProvider(QLatin1String(TintedIconProvider::kId), new TintedIconProvider);
    engine.addImageProvider(QLatin1String(RoundedPictureProvider::kId), new RoundedPictureProvider);
}
