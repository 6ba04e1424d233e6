#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
#include <optional>

// The proxy an address goes through: none (straight to its host), or the proxy's address
// with its scheme (http, https, socks4, socks4a, socks5, socks5h), host, port and the
// credentials it was given. The credentials are never part of what is shown or logged.
struct ProxyChoice {
    QUrl proxy; // empty: no proxy

    bool isDirect() const { return proxy.isEmpty(); }
    // "host:port", for messages and logs.
    QString displayName() const;
    // The address as libcurl and ffmpeg take it, credentials included.
    QByteArray address() const;
};

// Which proxy the desktop names for an address, the same for every part of the client (the
// REST client and the PDF download on libcurl, pictures and the read-out on Qt's network
// access, the lesson streams in mpv). The environment comes first: `http_proxy` for http
// addresses, `https_proxy` for https ones, else `all_proxy`, each in lower or upper case
// (lower first), and `no_proxy`'s hosts go straight. Only where the environment names no
// proxy at all do the desktop's own settings apply (GNOME's or KDE's, read by Qt through
// libproxy), remembered for a minute per host.
class SystemProxy {
public:
    static ProxyChoice forUrl(const QUrl &url);

    // The environment's choice, read through `variable`; nullopt when it names no proxy.
    static std::optional<ProxyChoice> fromEnvironment(const QUrl &url,
                                                      const std::function<QByteArray(const char *)> &variable);
    // Whether a no_proxy list (commas or blanks between entries: "*", a host or a domain,
    // with or without a leading dot, an IP address or a network in CIDR form, each with an
    // optional ":port") names the address's host.
    static bool bypasses(const QString &noProxy, const QUrl &url);
    // A proxy as the environment writes it ("host:port" alone is an http proxy); empty when
    // it does not read as one.
    static QUrl parseProxy(const QString &text);

    // The proxy for ffmpeg's HTTP (the lesson streams in mpv), which reaches http proxies
    // only: the address, or "" for none (which also keeps ffmpeg from its own reading of
    // the environment).
    static QByteArray forStreams(const QUrl &url);

    // Makes every Qt network access of the process (QNetworkAccessManager) take forUrl's
    // proxy; apply() makes one manager take it even for loopback addresses, which Qt's
    // process-wide choice always reaches directly.
    static void install();
    static void apply(QNetworkAccessManager *manager);
};
