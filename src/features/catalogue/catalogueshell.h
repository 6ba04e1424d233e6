#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantMap>

// What the catalogue's screens ask of the application: the instructors' services, the
// course a purchase record holds, and the way into a course.
class CatalogueShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static CatalogueShell *create(QQmlEngine *, QJSEngine *) { return new CatalogueShell; }

    // The route whose lifetime the instructors' services share.
    static inline const QString kShellRoute = QStringLiteral("/dektop-nav");

    // Registers the instructors' data source and controller (a registered one stays in
    // use) for as long as the navigation shell's route exists.
    static void registerInstructors();
    // Registers them, then pushes the instructors' screen.
    Q_INVOKABLE void openInstructors();
    // The course a purchase record shows on its card, from its "webinar": "title" and
    // "image" (empty texts without one), "hasCourse", and "progressPercent": the share of
    // the course done, 0 to 100, or -1 when the server sends none.
    Q_INVOKABLE QVariantMap purchasedCourse(const QVariant &purchase) const;
    // Opens the course content route with the purchase record as its argument.
    Q_INVOKABLE bool openCourse(const QVariant &purchase);

private:
    CatalogueShell() = default;
};
