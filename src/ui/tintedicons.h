#pragma once

#include <QQuickImageProvider>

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
