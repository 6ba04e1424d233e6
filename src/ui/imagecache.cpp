#include "imagecache.h"

#include "core/platformservices.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QStandardPaths>

namespace ImageCache {

QString directory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

void install(QQmlEngine *engine)
{
    // The factory keeps no state; one instance serves every engine of the process.
    static ImageCacheFactory factory;
    engine->setNetworkAccessManagerFactory(&factory);
}

} // namespace ImageCache

ImageDiskCache::ImageDiskCache(QObject *parent) : QNetworkDiskCache(parent)
{
    setCacheDirectory(ImageCache::directory());
    setMaximumCacheSize(ImageCache::kMaximumSize);
}

QIODevice *ImageDiskCache::prepare(const QNetworkCacheMetaData &metaData)
{
    // Failed answers are not kept: a missing picture may appear later.
    const QVariant status = metaData.attributes().value(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return nullptr;
    QNetworkCacheMetaData kept = metaData;
    kept.setSaveToDisk(true);
    kept.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(ImageCache::kLifetimeDays));
    // Headers that would make the next request revalidate with the server instead of
    // reading the stored copy.
    QNetworkCacheMetaData::RawHeaderList headers;
    for (const auto &header : metaData.rawHeaders()) {
        const QByteArray name = header.first.toLower();
        if (name == "cache-control" || name == "pragma" || name == "expires" || name == "set-cookie")
            continue;
        headers.append(header);
    }
    kept.setRawHeaders(headers);
    return QNetworkDiskCache::prepare(kept);
}

QNetworkAccessManager *ImageCacheFactory::create(QObject *parent)
{
    QNetworkAccessManager *client = MyHttpOverrides::createHttpClient(parent);
    client->setCache(new ImageDiskCache(client));
    return client;
}
