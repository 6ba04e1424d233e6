#pragma once

#include <QObject>
#include <QQmlEngine>

// Converts design lengths, given on a 375 x 812 canvas, to the window's current size.
// The factors change with every resize of the window; QML reads them through the
// `Sizes` singleton so that every length binding follows the window.
class ScreenUtil : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal windowWidth READ windowWidth NOTIFY sizeChanged)
    Q_PROPERTY(qreal windowHeight READ windowHeight NOTIFY sizeChanged)
    Q_PROPERTY(qreal scaleWidth READ scaleWidth NOTIFY sizeChanged)
    Q_PROPERTY(qreal scaleHeight READ scaleHeight NOTIFY sizeChanged)
    Q_PROPERTY(qreal scaleRadius READ scaleRadius NOTIFY sizeChanged)
    Q_PROPERTY(qreal scaleText READ scaleText NOTIFY sizeChanged)
public:
    static constexpr qreal kDesignWidth = 375.0;
    static constexpr qreal kDesignHeight = 812.0;
    static constexpr qreal kMinCountedHeight = 700.0;

    static ScreenUtil *instance();
    static ScreenUtil *create(QQmlEngine *, QJSEngine *);

    qreal windowWidth() const { return m_width; }
    qreal windowHeight() const { return m_height; }
    qreal scaleWidth() const { return m_width / kDesignWidth; }
    // The height never counts below 700 (a window split with another one).
    qreal scaleHeight() const { return std::max(m_height, kMinCountedHeight) / kDesignHeight; }
    qreal scaleRadius() const { return std::min(scaleWidth(), scaleHeight()); }
    qreal scaleText() const { return scaleWidth(); }

    Q_INVOKABLE qreal w(qreal length) const { return length * scaleWidth(); }
    Q_INVOKABLE qreal h(qreal length) const { return length * scaleHeight(); }
    Q_INVOKABLE qreal r(qreal length) const { return length * scaleRadius(); }
    Q_INVOKABLE qreal sp(qreal length) const { return length * scaleText(); }

public slots:
    void setSize(qreal width, qreal height);

signals:
    void sizeChanged();

private:
    explicit ScreenUtil(QObject *parent = nullptr) : QObject(parent) {}
    qreal m_width = 950;
    qreal m_height = 750;
};
