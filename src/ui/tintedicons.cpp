/*
 * Both providers check the id against a pattern, read the named SVG through readPicture and paint
 * the result into a premultiplied image. An id that does not match or a picture that cannot be
 * read gives a null image.
 */
#include "tintedicons.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QRegularExpression>

namespace {
// ":/assets/svgs/NAME.svg" drawn at the size asked for (its own size when none is asked); a
// null image when it cannot be read.
QImage readPicture(const QString &name, const QSize &requestedSize)
{
    QImageReader reader(QStringLiteral(":/assets/svgs/%1.svg").arg(name));
    QSize target = requestedSize;
    // If either side is missing, the picture's own size is used for both; otherwise the requested
    // size is taken as it is, even if it changes the proportions.
    if (target.width() <= 0 || target.height() <= 0)
        target = reader.size();
    if (target.isEmpty())
        return {};
    // The size is set before reading so that the SVG is drawn at that size and not scaled
    // afterwards.
    reader.setScaledSize(target);
    return reader.read();
}
} // namespace

TintedIconProvider::TintedIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage TintedIconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Only plain names under the icons' folder.
    static const QRegularExpression pattern(QStringLiteral("^([0-9A-Fa-f]{6})/([a-z0-9_]+(?:/[a-z0-9_]+)*)$"));
    // The name's pattern has no dot, so ".." cannot lead out of the folder.
    const QRegularExpressionMatch match = pattern.match(id);
    if (!match.hasMatch())
        return {};
    QImage image = readPicture(match.captured(2), requestedSize);
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the icon's opacity and replaces its colours, so soft edges stay soft in the
    // new colour.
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
    // The captured name leaves out ".svg", which readPicture adds again.
    const QImage picture = readPicture(match.captured(2), requestedSize);
    if (picture.isNull())
        return {};
    const QSize target = picture.size();
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, and the corners are never painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The picture serves as the brush's texture; it is as large as the rectangle, so it fills it
    // once without repeating.
    painter.setBrush(picture);
    // A height of 40 with P = 10 gives a radius of 4.
    const qreal radius = target.height() * match.captured(1).toInt() / 100.0;
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(target)), radius, radius);
    painter.end();
    if (size)
        *size = image.size();
    return image;
}

void addImageProviders(QQmlEngine &engine)
{
    // The engine takes ownership of the providers.
    engine.addImageProvider(QLatin1String(TintedIconProvider::kId), new TintedIconProvider);
    engine.addImageProvider(QLatin1String(RoundedPictureProvider::kId), new RoundedPictureProvider);
}
