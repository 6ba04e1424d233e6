#pragma once

#include <QQuickImageProvider>

class QQmlEngine;

// Single-colour icons from the application's SVG files, drawn in a colour at the size asked
// for: "image://tinted/RRGGBB/NAME" draws ":/assets/svgs/NAME.svg" (NAME may hold a folder)
// in #RRGGBB. Unlike IconImage, which tints a copy of the picture for every item, one URL
// gives one picture shared by every item that shows it, which keeps long lists cheap.
class TintedIconProvider : public QQuickImageProvider {
public:
    static constexpr const char *kId = "tinted";

    TintedIconProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// The application's SVG pictures with rounded corners, drawn at the size asked for:
// "image://rounded/P/NAME.svg" draws ":/assets/svgs/NAME.svg" clipped to a rectangle whose
// corner radius is P per cent of its height. A plain texture: no mask layer, no shader of
// its own (the country flags of the login form and the country list).
class RoundedPictureProvider : public QQuickImageProvider {
public:
    static constexpr const char *kId = "rounded";

    RoundedPictureProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// Adds the client's image providers to an engine.
void addImageProviders(QQmlEngine &engine);
