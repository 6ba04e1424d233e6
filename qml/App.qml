import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Lumeno.Core

// The application shell: the window, the size adaptation, the text direction, the route
// content and the black cover of the screen-capture guard.
ApplicationWindow {
    id: app
    objectName: "appWindow"

    readonly property WindowsScreenPrivacy privacy: Services.find("WindowsScreenPrivacy") as WindowsScreenPrivacy

    title: "منصة لومينو"
    width: 950
    height: 750
    minimumWidth: 950
    minimumHeight: 750
    visible: true
    color: AppThemes.current.scaffoldBackgroundColor
    font.family: AppThemes.fontFamily

    LayoutMirroring.enabled: Translations.rightToLeft
    LayoutMirroring.childrenInherit: true

    onWidthChanged: ScreenUtil.setSize(width, height)
    onHeightChanged: ScreenUtil.setSize(width, height)
    Component.onCompleted: ScreenUtil.setSize(width, height)

    // The routes. The navigator (C++) decides; this view builds and animates the pages.
    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: UserState {}
        Component.onCompleted: Navigator.initialRouteShown("/")

        readonly property int transitionMs: 300
        // Every route replaced: once the transition has ended and the old screen is gone,
        // its memory goes back to the system.
        property bool releaseAfterTransition: false
        onBusyChanged: {
            if (!busy && releaseAfterTransition) {
                releaseAfterTransition = false
                memoryRelease.restart()
            }
        }
        Timer {
            id: memoryRelease
            interval: 300
            onTriggered: ProcessMemory.release()
        }
        // A push cross-fades: the new page is drawn as it is, and the page left behind lies
        // over it as one picture (drawn once, not item by item in every frame of the fade)
        // that fades out. The new page, opaque, costs no blending while it builds.
        pushEnter: Transition {
            SequentialAnimation {
                PropertyAction { property: "opacity"; value: 1 }
                PauseAnimation { duration: navigator.transitionMs }
            }
        }
        pushExit: Transition {
            SequentialAnimation {
                PropertyAction { property: "layer.enabled"; value: true }
                PropertyAction { property: "z"; value: 1 }
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: navigator.transitionMs; easing.type: Easing.OutCubic }
                PropertyAction { property: "z"; value: 0 }
                PropertyAction { property: "layer.enabled"; value: false }
            }
        }
        // The page a pop comes back to is drawn as it was before it was covered, even when
        // the fade that covered it was cut short.
        popEnter: Transition {
            SequentialAnimation {
                PropertyAction { property: "layer.enabled"; value: false }
                PropertyAction { property: "z"; value: 0 }
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: navigator.transitionMs; easing.type: Easing.OutCubic }
            }
        }
        popExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: navigator.transitionMs; easing.type: Easing.OutCubic }
        }
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: navigator.transitionMs; easing.type: Easing.OutCubic }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: navigator.transitionMs; easing.type: Easing.OutCubic }
        }

        Connections {
            target: Navigator
            function onReplaceAllRequested(page, properties) {
                navigator.releaseAfterTransition = true
                navigator.replace(null, page, properties)
            }
            function onPushRequested(page, properties) { navigator.push(page, properties) }
            function onPopRequested() { navigator.pop() }
        }
    }

    // The toasts, over the routes and any sheet, below the screen-capture cover.
    ToastOverlay {}

    // F1 and Ctrl+/ open the keyboard sheet for the screen that is showing, or close it.
    // Nothing opens while the screen-capture cover is up.
    property var keysSheet: null
    function toggleKeysSheet() {
        if (keysSheet) {
            keysSheet.close()
            return
        }
        const contexts = [...KeyBindings.activeContexts, "sheet"]
        keysSheet = keysSheetComponent.createObject(app.contentItem, { "contentProperties": { "contexts": contexts } })
        keysSheet.finished.connect(() => app.keysSheet = null)
        keysSheet.open()
    }
    // The guard's blank page closes every open screen, this sheet included.
    Connections {
        target: app.privacy
        function onBlankPageRequested() { if (app.keysSheet) app.keysSheet.close() }
    }
    Component {
        id: keysSheetComponent
        BaseBottomSheet {
            objectName: "keysSheet"
            destroyOnClose: true
            content: Component { KeyboardSheet {} }
        }
    }
    Shortcut {
        objectName: "showKeysShortcut"
        sequences: KeyBindings.sequences("general", "showKeys")
        context: Qt.ApplicationShortcut
        enabled: !cover.visible
        onActivated: app.toggleKeysSheet()
    }
    // Ctrl+Shift+L switches the language where a language switch is on the screen.
    Shortcut {
        objectName: "switchLanguageShortcut"
        sequences: KeyBindings.sequences("language", "switchLanguage")
        context: Qt.ApplicationShortcut
        enabled: !cover.visible && [...KeyBindings.activeContexts].includes("language")
        onActivated: Translations.switchLanguage()
    }

    // While the host reports screen capture, black covers everything, pop-ups included,
    // and takes every pointer, wheel and hover event.
    Rectangle {
        id: cover
        objectName: "screenPrivacyCover"
        parent: T.Overlay.overlay
        anchors.fill: parent
        z: 1000000
        color: "black"
        visible: app.privacy ? app.privacy.isHidden : false
        Accessible.role: Accessible.Pane
        Accessible.name: "لا يمكن استخدام البرنامج اثناء استخدام احد تطبيقات تسجيل الشاشة او التحكم في الاجهزة"

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: (wheel) => wheel.accepted = true
        }
        HoverHandler { blocking: true }
    }
}
