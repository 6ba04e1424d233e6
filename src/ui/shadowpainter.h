#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>

// Paints soft shadows of a rounded box, drawn on the processor so that they look the same
// with every scene graph back end (the software one included). The box is the item's
// rectangle inset by `margin`; the margin leaves room for the blur and the offsets. Each
// shadow is a map with color, blurRadius, offsetX, offsetY and spreadRadius; a blur radius
// b blurs like a Gaussian of sigma 0.57735 b + 0.5.
class ShadowPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList shadows READ shadows WRITE setShadows NOTIFY shadowsChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)
    // The margin the shadows need: how far the farthest one reaches beyond the box.
    Q_PROPERTY(qreal reach READ reach NOTIFY shadowsChanged)
public:
    struct Shadow {
        QColor color;
        qreal blurRadius = 0;
        qreal offsetX = 0;
        qreal offsetY = 0;
        qreal spreadRadius = 0;
    };

    explicit ShadowPainter(QQuickItem *parent = nullptr);

    QVariantList shadows() const { return m_shadowList; }
    void setShadows(const QVariantList &shadows);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);

    qreal reach() const;
    // How far a shadow reaches beyond the box on its farthest side.
    static qreal reachOf(const Shadow &shadow);
    static Shadow fromVariant(const QVariant &value);
    // The shadow of a box of this size, as an image to draw over the box grown by `extent`
    // on every side (extent = 3 sigma + spread); wide blurs come at a lower resolution.
    static QImage render(const QSizeF &box, qreal radius, const Shadow &shadow, qreal *extent);

    void paint(QPainter *painter) override;

signals:
    void shadowsChanged();
    void radiusChanged();
    void marginChanged();

private:
    QVariantList m_shadowList;
    QList<Shadow> m_shadows;
    qreal m_radius = 0;
    qreal m_margin = 0;
};
