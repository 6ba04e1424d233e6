#include "keybindings.h"

#include "translationservice.h"

#include <QKeySequence>

namespace {

// Takes the key first, so that table entries without modifiers can leave them out.
QKeyCombination k(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QKeyCombination(modifiers, key);
}

// Left and Right as a right-to-left reader means them.
Qt::Key mirrored(Qt::Key key)
{
    return key == Qt::Key_Left ? Qt::Key_Right : key == Qt::Key_Right ? Qt::Key_Left : key;
}

// Shift is part of some keys' characters ("?" is Shift+/ on most layouts), and the keypad
// flag says only where a key sits: neither makes a different key here unless asked for.
bool sameKey(QKeyCombination wanted, int key, Qt::KeyboardModifiers pressed)
{
    // Keys are compared exactly: Return and the keypad's Enter are two keys, and an entry that
    // should answer to both has to list both.
    if (wanted.key() != key)
        return false;
    const Qt::KeyboardModifiers relevant = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier;
    Qt::KeyboardModifiers mods = pressed & relevant;
    Qt::KeyboardModifiers wantedMods = wanted.keyboardModifiers() & relevant;
    // On a layout where "/" needs Shift, Ctrl+/ arrives as Ctrl+Shift+Slash and still matches the
    // entry Ctrl+Slash. Only Shift is forgiven: the key was compared above, so Key_Question does
    // not match an entry for Key_Slash.
    if (!(wantedMods & Qt::ShiftModifier) && (key == Qt::Key_Slash || key == Qt::Key_Question))
        mods &= ~Qt::ShiftModifier;
    // Shift+Tab arrives as Backtab, with or without Shift depending on the source.
    if (key == Qt::Key_Backtab) {
        // Shift goes from both sides because the table's entries ask for it: a wanted
        // Shift+Backtab and a pressed plain Backtab both end up with no modifiers and match.
        mods &= ~Qt::ShiftModifier;
        wantedMods &= ~Qt::ShiftModifier;
    }
    // The modifiers must be equal, not merely included: Ctrl+Shift+L does not trigger the player's
    // plain L.
    return mods == wantedMods;
}

} // namespace

KeyBindings::KeyBindings(QObject *parent) : QObject(parent) {}

KeyBindings *KeyBindings::instance()
{
    // Kept to the end of the process: items of a view torn down late still leave their context.
    static KeyBindings *bindings = new KeyBindings();
    return bindings;
}

KeyBindings *KeyBindings::create(QQmlEngine *, QJSEngine *)
{
    KeyBindings *bindings = instance();
    // By default the QML engine deletes a singleton it got from create() when the engine ends.
    // This one is shared by the process, and KeyContext destructors may still call it after that.
    QJSEngine::setObjectOwnership(bindings, QJSEngine::CppOwnership);
    return bindings;
}

const QList<QPair<const char *, const char *>> &KeyBindings::contexts()
{
    static const QList<QPair<const char *, const char *>> list = {
        {"general", "keysGeneral"},
        {"language", "keysLanguage"},
        {"page", "keysPage"},
        {"sheet", "keysSheet"},
        {"countries", "keysCountries"},
        {"lists", "keysLists"},
        {"longList", "keysLists"},
        {"article", "keysArticle"},
        {"courseTree", "keysCourseTree"},
        {"player", "keysPlayerAnywhere"},
        {"playerFocus", "keysPlayerFocus"},
        {"download", "keysDownload"},
        {"find", "keysFind"},
        {"findField", "keysFindField"},
    };
    return list;
}

const QList<KeyBindings::Binding> &KeyBindings::table()
{
    // Actions handled by Qt's own controls (Tab, the arrows of a list) are listed for the
    // sheet; the views dispatch the others through action().
    static const QList<Binding> list = {
        {"general", "showKeys", {k(Qt::Key_F1), k(Qt::Key_Slash, Qt::ControlModifier)}, "keysShowKeys"},
        {"general", "nextControl", {k(Qt::Key_Tab)}, "keysNextControl"},
        {"general", "previousControl", {k(Qt::Key_Backtab, Qt::ShiftModifier)}, "keysPreviousControl"},
        {"general", "press", {k(Qt::Key_Space), k(Qt::Key_Return)}, "keysPress"},

        {"language", "switchLanguage", {k(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier)}, "keysSwitchLanguage"},

        {"page", "back", {k(Qt::Key_Escape)}, "keysBack"},

        {"sheet", "close", {k(Qt::Key_Escape)}, "keysCloseSheet"},

        {"countries", "move", {k(Qt::Key_Up), k(Qt::Key_Down)}, "keysMove"},
        {"countries", "choose", {k(Qt::Key_Return), k(Qt::Key_Space)}, "keysChooseCountry"},
        {"countries", "pick", {k(Qt::Key_Return), k(Qt::Key_Enter)}, "keysPickCountry"},

        {"lists", "move", {k(Qt::Key_Up), k(Qt::Key_Down), k(Qt::Key_Left), k(Qt::Key_Right)}, "keysMove"},
        {"lists", "open", {k(Qt::Key_Return), k(Qt::Key_Enter), k(Qt::Key_Space)}, "keysOpen"},

        {"longList", "move", {k(Qt::Key_Up), k(Qt::Key_Down)}, "keysMove"},
        {"longList", "pageDown", {k(Qt::Key_PageDown)}, "keysPageDown"},
        {"longList", "pageUp", {k(Qt::Key_PageUp)}, "keysPageUp"},
        {"longList", "start", {k(Qt::Key_Home)}, "keysStart"},
        {"longList", "end", {k(Qt::Key_End)}, "keysEnd"},
        {"longList", "open", {k(Qt::Key_Return), k(Qt::Key_Enter), k(Qt::Key_Space)}, "keysOpen"},

        {"article", "scrollDown", {k(Qt::Key_Down)}, "keysScrollDown"},
        {"article", "scrollUp", {k(Qt::Key_Up)}, "keysScrollUp"},
        {"article", "pageDown", {k(Qt::Key_PageDown)}, "keysPageDown"},
        {"article", "pageUp", {k(Qt::Key_PageUp)}, "keysPageUp"},
        {"article", "start", {k(Qt::Key_Home)}, "keysStart"},
        {"article", "end", {k(Qt::Key_End)}, "keysEnd"},
        {"article", "nextComment", {k(Qt::Key_Tab)}, "keysNextComment"},
        {"article", "previousComment", {k(Qt::Key_Backtab, Qt::ShiftModifier)}, "keysPreviousComment"},
        {"article",
         "commentOptions",
         {k(Qt::Key_Return), k(Qt::Key_Enter), k(Qt::Key_Space), k(Qt::Key_Menu)},
         "keysCommentOptions"},

        {"courseTree", "move", {k(Qt::Key_Up), k(Qt::Key_Down)}, "keysMoveRows"},
        {"courseTree", "expand", {k(Qt::Key_Right)}, "keysExpand", true},
        {"courseTree", "collapse", {k(Qt::Key_Left)}, "keysCollapse", true},
        {"courseTree", "activate", {k(Qt::Key_Return), k(Qt::Key_Enter)}, "keysActivateRow"},

        // The lesson's keys work wherever the focus is on its screen but in a text field
        // (Up and Down in the course's list move through it); the seek by 5 s and Esc only
        // when the player has the focus.
        {"player", "pause", {k(Qt::Key_Space), k(Qt::Key_K)}, "keysPause"},
        {"player", "back10", {k(Qt::Key_J)}, "keysBack10"},
        {"player", "forward10", {k(Qt::Key_L)}, "keysForward10"},
        {"player", "volumeUp", {k(Qt::Key_Up)}, "keysVolumeUp"},
        {"player", "volumeDown", {k(Qt::Key_Down)}, "keysVolumeDown"},
        {"player", "mute", {k(Qt::Key_M)}, "keysMute"},
        {"player", "fullScreen", {k(Qt::Key_F)}, "keysFullScreen"},
        {"player", "speedMenu", {k(Qt::Key_S)}, "keysSpeedMenu"},
        {"player", "qualityMenu", {k(Qt::Key_Q)}, "keysQualityMenu"},
        {"player", "subtitles", {k(Qt::Key_C)}, "keysSubtitles"},
        {"player", "startOver", {k(Qt::Key_Home)}, "keysStartOver"},
        {"playerFocus", "back5", {k(Qt::Key_Left)}, "keysBack5"},
        {"playerFocus", "forward5", {k(Qt::Key_Right)}, "keysForward5"},
        {"playerFocus", "leaveFullScreen", {k(Qt::Key_Escape)}, "keysLeaveFullScreen"},

        // A PDF download's progress, in the course's side column.
        {"download", "cancel", {k(Qt::Key_Escape)}, "keysCancelDownload"},

        // The search over a screen's list (the course's lessons, the teachers, the articles):
        // Ctrl+F opens its field; in the field the arrows choose among the rows found.
        {"find", "open", {k(Qt::Key_F, Qt::ControlModifier)}, "keysOpenFind"},
        {"findField", "move", {k(Qt::Key_Up), k(Qt::Key_Down)}, "keysMoveFound"},
        {"findField", "open", {k(Qt::Key_Return), k(Qt::Key_Enter)}, "keysOpenFound"},
        {"findField", "close", {k(Qt::Key_Escape)}, "keysCloseFind"},
    };
    return list;
}

// The caller names the context, so this does not check whether it is active. No match gives an
// empty text, which leaves the key to the caller.
QString KeyBindings::action(const QString &context, int key, int modifiers, bool rightToLeft) const
{
    const auto pressed = Qt::KeyboardModifiers::fromInt(modifiers);
    for (const Binding &binding : table()) {
        if (context != QLatin1String(binding.context))
            continue;
        for (const QKeyCombination wanted : binding.keys) {
            // The wanted key is mirrored, not the pressed one. In "courseTree" read from right to
            // left, "expand" wants Left instead of Right, so pressing Left expands and pressing
            // Right collapses.
            const Qt::Key meant = binding.followsReading && rightToLeft ? mirrored(wanted.key()) : wanted.key();
            if (sameKey(QKeyCombination(wanted.keyboardModifiers(), meant), key, pressed))
                return QString::fromLatin1(binding.action);
        }
    }
    return {};
}

// Gives the keys in Qt's portable notation, such as "Ctrl+Shift+L", as the table has them: unlike
// sheet(), it does no mirroring. An unknown context or action gives an empty list.
QVariantList KeyBindings::sequences(const QString &context, const QString &action) const
{
    QVariantList result;
    for (const Binding &binding : table()) {
        if (context == QLatin1String(binding.context) && action == QLatin1String(binding.action)) {
            for (const QKeyCombination key : binding.keys)
                result << QKeySequence(key).toString(QKeySequence::PortableText);
        }
    }
    return result;
}

// Makes the text shown to the user, with modifiers in the fixed order Ctrl, Alt, Shift. Meta adds
// nothing; no entry of the table uses it.
QString KeyBindings::keyLabel(QKeyCombination key)
{
    QString prefix;
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    if (mods & Qt::ControlModifier)
        prefix += QStringLiteral("Ctrl+");
    if (mods & Qt::AltModifier)
        prefix += QStringLiteral("Alt+");
    if (mods & Qt::ShiftModifier)
        prefix += QStringLiteral("Shift+");
    switch (key.key()) {
    case Qt::Key_Left: return prefix + QChar(0x2190);
    case Qt::Key_Up: return prefix + QChar(0x2191);
    case Qt::Key_Right: return prefix + QChar(0x2192);
    case Qt::Key_Down: return prefix + QChar(0x2193);
    case Qt::Key_Space: return prefix + TranslationService::instance()->text(QStringLiteral("keySpace"));
    case Qt::Key_Return:
    case Qt::Key_Enter: return prefix + QStringLiteral("Enter");
    case Qt::Key_Escape: return prefix + QStringLiteral("Esc");
    // The table's Backtab entries carry Shift, so the prefix is already there and the label reads
    // "Shift+Tab".
    case Qt::Key_Backtab: return prefix + QStringLiteral("Tab");
    case Qt::Key_Menu: return prefix + QStringLiteral("Menu");
    default: return prefix + QKeySequence(key.key()).toString(QKeySequence::PortableText);
    }
}

// Sections follow the order of contexts(), not that of the wanted names, and unknown or repeated
// names change nothing. The texts are looked up during the call, so a result keeps the language it
// was built in.
QVariantList KeyBindings::sheet(const QStringList &wanted, bool rightToLeft) const
{
    TranslationService *texts = TranslationService::instance();
    QVariantList sections;
    for (const auto &[context, titleKey] : contexts()) {
        if (!wanted.contains(QLatin1String(context)))
            continue;
        QVariantList rows;
        for (const Binding &binding : table()) {
            // Compares the characters, since equal literals need not share one address.
            if (qstrcmp(binding.context, context) != 0)
                continue;
            QStringList labels;
            for (const QKeyCombination key : binding.keys) {
                const Qt::Key meant = binding.followsReading && rightToLeft ? mirrored(key.key()) : key.key();
                const QString label = keyLabel(QKeyCombination(key.keyboardModifiers(), meant));
                // Different keys can have one label: "open" in "lists" has Return, Enter and
                // Space, which give Enter, Enter, Space and are shown as Enter, Space.
                if (!labels.contains(label))
                    labels << label;
            }
            rows << QVariantMap{{"action", QString::fromLatin1(binding.action)},
                                {"keys", labels},
                                {"text", texts->text(QString::fromLatin1(binding.textKey))}};
        }
        sections << QVariantMap{{"context", QString::fromLatin1(context)},
                                {"title", texts->text(QString::fromLatin1(titleKey))},
                                {"rows", rows}};
    }
    return sections;
}

// The "general" context is active without being counted. A name that contexts() does not list may
// be counted by enter() but is not reported here.
QStringList KeyBindings::activeContexts() const
{
    QStringList result;
    for (const auto &[context, titleKey] : contexts()) {
        Q_UNUSED(titleKey)
        const QString name = QString::fromLatin1(context);
        if (name == QLatin1String("general") || m_visible.value(name) > 0)
            result << name;
    }
    return result;
}

void KeyBindings::enter(const QString &context)
{
    // A name not seen before starts at 0. The count is already raised when the signal goes out, so
    // a listener that asks for activeContexts() finds the new context. A second item with the same
    // name raises it to 2 in silence.
    if (m_visible[context]++ == 0)
        emit activeContextsChanged();
}

// Only the last item of a name makes it inactive: from 2 to 1 nothing is announced, from 1 to 0
// the signal follows. A name that is not counted is ignored, so no count drops below zero.
void KeyBindings::leave(const QString &context)
{
    auto it = m_visible.find(context);
    if (it == m_visible.end())
        return;
    if (--*it <= 0) {
        // Erased before the signal, so that listeners see the context gone.
        m_visible.erase(it);
        emit activeContextsChanged();
    }
}

KeyContext::KeyContext(QQuickItem *parent) : QQuickItem(parent) {}

KeyContext::~KeyContext()
{
    // The counted name, not the current state, tells what has to be given back. It has to happen
    // here: once this destructor has ended, the base class no longer reaches this class's
    // itemChange().
    if (!m_counted.isEmpty())
        KeyBindings::instance()->leave(m_counted);
}

void KeyContext::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    // A rename while the item is shown moves its count from the old name to the new one.
    recount(window() != nullptr);
}

void KeyContext::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The scene change names the window being joined (or none), which window() may not yet.
    if (change == ItemSceneChange)
        recount(value.window != nullptr);
    else if (change == ItemVisibleHasChanged || change == ItemParentHasChanged)
        recount(window() != nullptr);
}

void KeyContext::recount(bool inWindow)
{
    // isVisible() is also false when an ancestor is hidden. The empty name stands for "not
    // counted", so an item without a name counts nowhere.
    const QString wanted = isVisible() && inWindow ? m_name : QString();
    // One move in the scene can bring several change notices; without this test each of them would
    // count the item again.
    if (wanted == m_counted)
        return;
    // The old name is given back before m_counted is overwritten, as nothing else remembers it.
    if (!m_counted.isEmpty())
        KeyBindings::instance()->leave(m_counted);
    m_counted = wanted;
    if (!m_counted.isEmpty())
        KeyBindings::instance()->enter(m_counted);
}
