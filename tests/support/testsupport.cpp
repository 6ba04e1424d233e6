#include "testsupport.h"

#include <QDir>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LumenoPlugin)
Q_IMPORT_QML_PLUGIN(Lumeno_CorePlugin)

namespace TestSupport {

QString useFreshHome()
{
    static QTemporaryDir home;
    const QString path = home.path();
    qputenv("HOME", path.toUtf8());
    qputenv("XDG_CONFIG_HOME", (path + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (path + "/.cache").toUtf8());
    QDir(path).mkpath(QStringLiteral("Documents"));
    return path;
}

void failOnQmlWarnings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/|file:/|QML|qml:")));
}

std::unique_ptr<QQmlEngine> makeEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    return engine;
}

Scene showQml(const QByteArray &qml, int width, int height)
{
    Scene scene;
    scene.engine = makeEngine();
    scene.window = std::make_unique<QQuickWindow>();
    scene.window->resize(width, height);
    QQmlComponent component(scene.engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Scene.qml")));
    if (component.isError()) {
        qWarning().noquote() << component.errorString();
        return scene;
    }
    QObject *object = component.create();
    scene.root = qobject_cast<QQuickItem *>(object);
    if (!scene.root) {
        qWarning() << "The scene's root is not an item";
        delete object;
        return scene;
    }
    scene.root->setParentItem(scene.window->contentItem());
    scene.window->show();
    if (!QTest::qWaitForWindowExposed(scene.window.get()))
        qWarning() << "The window was never exposed";
    return scene;
}

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    return root->findChild<QQuickItem *>(objectName);
}

} // namespace TestSupport
