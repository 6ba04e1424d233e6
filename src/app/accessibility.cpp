#include "accessibility.h"

#include "startup.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qaccessiblequickview_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {
// The application's node in the accessibility tree, named as the host knows it.
class NamedApplication : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QString::fromUtf8(Startup::kApplicationName);
        return QAccessibleApplication::text(t);
    }
};

// Whether the window draws the node's item (a node of no item counts as shown).
bool shown(const QAccessibleInterface *face)
{
    auto *item = qobject_cast<QQuickItem *>(face->object());
    return !item || Accessibility::drawn(item);
}

// A node of Qt Quick's tree whose children are only those the window shows. Qt Quick lists
// hidden and transparent items too (marked invisible, which screen readers do not all
// respect): a covered screen's buttons, the cover's own message, an idle spinner.
template <typename Base>
class ShownChildren : public Base {
public:
    using Base::Base;

    int childCount() const override { return shownChildren().size(); }
    QAccessibleInterface *child(int index) const override { return shownChildren().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return shownChildren().indexOf(const_cast<QAccessibleInterface *>(child));
    }

private:
    QList<QAccessibleInterface *> shownChildren() const
    {
        QList<QAccessibleInterface *> children;
        const int count = Base::childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface *child = Base::child(i);
            if (child && shown(child))
                children << child;
        }
        return children;
    }
};

// A text input as Qt Quick describes it, with two corrections. Qt Quick withholds the name
// of a password edit altogether, so a screen reader says "password text" and nothing of
// what to type: the field's "accessibleLabel" property names it. And Qt Quick hands out the
// input's plain text as its value even while the field masks it: a masked field gives what
// it shows (its display text, one mask character per character).
class TextInputAccessible : public ShownChildren<QAccessibleQuickItem> {
public:
    using ShownChildren::ShownChildren;

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QVariant label = item()->property("accessibleLabel");
            if (label.isValid())
                return label.toString();
        } else if (t == QAccessible::Value && masked()) {
            return item()->property("displayText").toString();
        }
        return QAccessibleQuickItem::text(t);
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t == QAccessible::Value && masked())
            item()->setProperty("text", text);
        else
            QAccessibleQuickItem::setText(t, text);
    }

private:
    // Any echo mode but the normal one (0) hides what was typed.
    bool masked() const { return item()->property("echoMode").toInt() != 0; }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object)
        return nullptr;
    if (object == qApp)
        return new NamedApplication;
    if (className == QLatin1String("QQuickWindow"))
        return new ShownChildren<QAccessibleQuickWindow>(qobject_cast<QQuickWindow *>(object));
    // Text keeps Qt Quick's own node: the links in it are children of their own.
    if (object->inherits("QQuickText"))
        return nullptr;
    const bool textInput = className == QLatin1String("QQuickTextInput");
    if (textInput || className == QLatin1String("QQuickItem")) {
        auto *item = qobject_cast<QQuickItem *>(object);
        // The same rule as Qt Quick's own factory: an item no QML marked accessible has no node.
        if (!item || !QQuickItemPrivate::get(item)->isAccessible)
            return nullptr;
        if (textInput)
            return new TextInputAccessible(item);
        return new ShownChildren<QAccessibleQuickItem>(item);
    }
    return nullptr;
}
} // namespace

namespace Accessibility {
bool drawn(const QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (qFuzzyIsNull(up->opacity()))
            return false;
    }
    return true;
}

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&factory);
}
} // namespace Accessibility
