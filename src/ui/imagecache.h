#pragma once

#include <QNetworkDiskCache>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>

class QQmlEngine;

// The disk cache of network pictures: what a QML engine downloads is kept on disk, so a
// picture shown again (in this run or a later one) needs no download.
namespace ImageCache {
constexpr qint64 kMaximumSize = 200 * 1024 * 1024;
constexpr int kLifetimeDays = 30;

// The cache's folder, in the user's cache directory.
QString directory();
// Makes every network access of the engine (pictures, and anything else QML fetches) go
// through clients of MyHttpOverrides with the disk cache. Call before the engine loads
// anything: the engine makes its clients on first use.
void install(QQmlEngine *engine);
} // namespace ImageCache

// A disk cache that keeps every picture for kLifetimeDays from its download, whatever
// caching headers the server sent: picture addresses do not change content, and some
// servers send no-cache for everything.
class ImageDiskCache : public QNetworkDiskCache {
    Q_OBJECT
public:
    explicit ImageDiskCache(QObject *parent = nullptr);
    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override;
};

class ImageCacheFactory : public QQmlNetworkAccessManagerFactory {
public:
    // Called from the engine's loader threads too: makes one client per call.
    QNetworkAccessManager *create(QObject *parent) override;
};
