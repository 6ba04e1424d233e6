#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QUrl>

class QNetworkReply;

// Downloads one picture without any cache and tells how far it got, for views that draw
// their own progress. When the bytes are in, `source` names them for an Image (through
// the "lumeno-download" image provider, which this object installs in its engine); the
// picture is decoded there, off the user-interface thread when the Image is asynchronous.
class ImageDownload : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(qint64 received READ received NOTIFY progressChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY progressChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY statusChanged)
public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    static constexpr const char *kProviderId = "lumeno-download";

    explicit ImageDownload(QObject *parent = nullptr);
    ~ImageDownload() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    Status status() const { return m_status; }
    qint64 received() const { return m_received; }
    // -1 while the server has not said how long the picture is.
    qint64 total() const { return m_total; }
    // Bytes received divided by the expected total, or by 1 when no total is known (so
    // any byte makes it full); at most 1.
    qreal progress() const;
    QUrl source() const { return m_source; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void urlChanged();
    void statusChanged();
    void progressChanged();

private:
    void start();
    void abort();
    void setStatus(Status status);

    QUrl m_url;
    Status m_status = Null;
    qint64 m_received = 0;
    qint64 m_total = -1;
    QUrl m_source;
    QString m_key;
    QByteArray m_bytes; // received so far
    QPointer<QNetworkReply> m_reply;
    bool m_complete = false;
};
