/*
 * Fetches a picture over the network and publishes its bytes under a fresh key in a shared map,
 * from which an image provider decodes them. A new address, or the completion of the QML
 * component, leads to start(), which drops the old reply and bytes before it sends a request. The
 * reply's signals then gather the data, and its end fills the map and sets the source. The map is
 * shared with the engine's loader thread, so each access takes its mutex.
 */
#include "imagedownload.h"

#include "core/logger.h"
#include "core/platformservices.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickImageProvider>
#include <atomic>

namespace {

// The downloaded bytes by key, while their ImageDownload lives. The provider reads them
// from the engine's loader thread.
struct Store {
    QMutex mutex;
    QHash<QString, QByteArray> bytes;
};
Store &store()
{
    static Store instance;
    return instance;
}

class DownloadedImageProvider : public QQuickImageProvider {
public:
    DownloadedImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        QByteArray bytes;
        {
            QMutexLocker lock(&store().mutex);
            // The copy shares the data, so the lock covers only the lookup, and the entry may be
            // removed while the decoding goes on. An unknown key gives empty bytes and so a null
            // image.
            bytes = store().bytes.value(id);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        // The picture is scaled to cover the requested box with its proportions kept: 400x200
        // asked for as 100x100 is decoded at 200x100.
        if (requestedSize.isValid() && reader.size().isValid())
            reader.setScaledSize(reader.size().scaled(requestedSize, Qt::KeepAspectRatioByExpanding));
        QImage image = reader.read();
        if (image.isNull())
            qCWarning(lcUi) << "A downloaded picture cannot be decoded:" << reader.errorString();
        if (size)
            *size = image.size();
        return image;
    }
};

QNetworkAccessManager *client()
{
    // One client for every download of the user-interface thread; it has no cache.
    static QNetworkAccessManager *manager = MyHttpOverrides::createHttpClient(QCoreApplication::instance());
    return manager;
}

// A key is not used twice in a run, so each finished download has a new source address and an
// Image cannot show an older picture cached under the same one.
std::atomic<quint64> g_nextKey{1};

} // namespace

ImageDownload::ImageDownload(QObject *parent) : QObject(parent) {}

ImageDownload::~ImageDownload()
{
    abort();
    if (!m_key.isEmpty()) {
        QMutexLocker lock(&store().mutex);
        store().bytes.remove(m_key);
    }
}

void ImageDownload::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    // Before componentComplete() the address is only remembered; the download starts there, once
    // the provider has been installed.
    if (m_complete)
        start();
}

qreal ImageDownload::progress() const
{
    if (m_status == Ready)
        return 1.0;
    const qreal whole = m_total > 0 ? qreal(m_total) : 1.0;
    return qBound<qreal>(0.0, qreal(m_received) / whole, 1.0);
}

void ImageDownload::componentComplete()
{
    m_complete = true;
    // The engine takes ownership of the provider. The check lets all downloads of one engine share
    // it.
    if (QQmlEngine *engine = qmlEngine(this); engine && !engine->imageProvider(QLatin1String(kProviderId)))
        engine->addImageProvider(QLatin1String(kProviderId), new DownloadedImageProvider);
    start();
}

void ImageDownload::abort()
{
    if (m_reply) {
        // The order matters: QNetworkReply::abort() emits finished(), and a handler still
        // connected would report a deliberate stop as Error.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_reply = nullptr;
}

void ImageDownload::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
    emit progressChanged();
}

void ImageDownload::start()
{
    abort();
    if (!m_key.isEmpty()) {
        QMutexLocker lock(&store().mutex);
        store().bytes.remove(m_key);
        m_key.clear();
    }
    m_source.clear();
    m_bytes.clear();
    m_received = 0;
    m_total = -1;
    if (m_url.isEmpty() || !m_url.isValid() || m_url.isRelative()) {
        setStatus(m_url.isEmpty() ? Null : Error);
        if (!m_url.isEmpty())
            qCWarning(lcUi) << "Not a picture address:" << m_url;
        // setStatus() is silent when the status stays the same, so the reset counts are announced
        // here in any case.
        emit progressChanged();
        return;
    }

    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply *reply = client()->get(request);
    m_reply = reply;
    setStatus(Loading);
    emit progressChanged();

    // Bytes are counted as they arrive: QNetworkReply's own progress signal is rate-limited
    // and can report the first bytes only when more come, or at the end.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != m_reply)
            return;
        m_bytes += reply->readAll();
        m_received = m_bytes.size();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A missing or zero length counts as unknown.
        m_total = length.isValid() && length.toLongLong() > 0 ? length.toLongLong() : -1;
        emit progressChanged();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // A reply must not be deleted inside its own signal, hence deleteLater().
        reply->deleteLater();
        if (reply != m_reply)
            return;
        m_reply = nullptr;
        if (reply->error() != QNetworkReply::NoError) {
            qCDebug(lcUi) << "A picture could not be downloaded:" << reply->url() << reply->errorString();
            m_bytes.clear();
            setStatus(Error);
            return;
        }
        // Takes whatever has not been read by the handler above.
        m_bytes += reply->readAll();
        m_received = m_bytes.size();
        m_key = QString::number(g_nextKey++);
        {
            QMutexLocker lock(&store().mutex);
            store().bytes.insert(m_key, m_bytes);
        }
        m_bytes.clear();
        // The source property is notified by statusChanged(), so it has to be set before the
        // status; otherwise bindings would read the empty address.
        m_source = QUrl(QStringLiteral("image://%1/%2").arg(QLatin1String(kProviderId), m_key));
        setStatus(Ready);
    });
}
