#pragma once

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>

// Every key the client answers to, in one table: the views ask it which action a key press
// means (KeyBindings.action) and the keyboard sheet lists it, so the sheet cannot drift
// from what the keys do. Keys that Qt's own controls handle (Tab between controls, the
// arrows in a list) are listed from here too, marked as such.
//
// A key can follow the reading direction: the course tree opens a chapter with the arrow
// that points forward in the text, Right in English and Left in Arabic. Media keys do not:
// the seek bar runs left to right and Right goes forward in both languages.
class KeyBindings : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(KeyBindings)
    QML_SINGLETON
    // The contexts whose keys work now, in the sheet's order: those of the KeyContext items
    // that are visible, after "general", which always is.
    Q_PROPERTY(QStringList activeContexts READ activeContexts NOTIFY activeContextsChanged)
public:
    struct Binding {
        const char *context;
        const char *action;
        QList<QKeyCombination> keys;
        const char *textKey; // the translation key of what it does
        bool followsReading = false; // Left and Right swap in a right-to-left language
    };

    static KeyBindings *instance();
    static KeyBindings *create(QQmlEngine *, QJSEngine *);

    static const QList<Binding> &table();
    // The contexts in the sheet's order, and the translation key of each one's heading.
    static const QList<QPair<const char *, const char *>> &contexts();

    // The action of the context that the key press means, or empty.
    Q_INVOKABLE QString action(const QString &context, int key, int modifiers, bool rightToLeft = false) const;
    // The key sequences of an action, for a Shortcut's sequences ("F1", "Ctrl+/"); a list of
    // texts, the type that property takes.
    Q_INVOKABLE QVariantList sequences(const QString &context, const QString &action) const;
    // The sheet's sections for the given contexts in the current language: a list of
    // {context, title, rows: [{action, keys: [labels], text}]}.
    Q_INVOKABLE QVariantList sheet(const QStringList &contexts, bool rightToLeft) const;
    // A key as its keycap reads: "Ctrl+/", "F1", "→", "Enter" for either Enter key, the
    // space bar in the current language.
    static QString keyLabel(QKeyCombination key);

    QStringList activeContexts() const;
    void enter(const QString &context);
    void leave(const QString &context);

signals:
    void activeContextsChanged();

private:
    explicit KeyBindings(QObject *parent = nullptr);
    QHash<QString, int> m_visible;
};

// Marks where a context's keys work: while this item is visible (its parents included),
// its context counts as active and the keyboard sheet lists its keys.
class KeyContext : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
public:
    explicit KeyContext(QQuickItem *parent = nullptr);
    ~KeyContext() override;

    QString name() const { return m_name; }
    void setName(const QString &name);

signals:
    void nameChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void recount(bool inWindow);
    QString m_name;
    QString m_counted; // the context this item counts for now, or empty
};
