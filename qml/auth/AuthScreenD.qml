import QtQuick
import QtQuick as Q
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The login screen: one centred card holding the login form beside the logo. The card's
// content follows the controller's mode, fading and resizing over 550 ms when it changes.
Rectangle {
    id: page
    objectName: "AuthScreenD"

    property string routeName: "/dektop-login"
    property var routeArgument

    readonly property DAuthController auth: Services.find("DAuthController") as DAuthController
    readonly property int authStatus: auth ? auth.authStatus : 0
    readonly property string language: Translations.language

    color: AppThemes.colorScheme.surfaceContainerLowest !== undefined
           ? AppThemes.colorScheme.surfaceContainerLowest : AppThemes.colorScheme.surface

    // Back from a screen opened over the card (the country screen from the flag), the
    // keyboard returns to the control that opened it. A sheet open over the card keeps its
    // own focus.
    property Item focusBeforeCovered: null
    StackView.onDeactivating: focusBeforeCovered = Window.activeFocusItem
    StackView.onActivated: {
        if (focusBeforeCovered && focusBeforeCovered.visible)
            focusBeforeCovered.forceActiveFocus()
        focusBeforeCovered = null
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 2 * card.margin)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Rectangle {
            id: card
            objectName: "authCard"
            readonly property real margin: Sizes.h(20)
            readonly property real padding: Sizes.w(16)
            anchors.centerIn: parent
            width: Math.min(scroller.width - 2 * margin, Math.max(Sizes.fw(0.72), 640))
            height: content.height + 2 * padding
            radius: Sizes.r(12)
            color: "white"
            clip: true

            BoxShadow {
                anchors.fill: parent
                z: -1
                radius: card.radius
                shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, 0.08), 24, 6)]
            }

            Behavior on height {
                NumberAnimation { duration: 550; easing.type: Easing.InOutCubic }
            }

            // Before the sign-in too: a student who reads no Arabic must be able to sign in.
            LanguageSwitch {
                anchors.top: parent.top
                anchors.topMargin: Sizes.h(6)
                anchors.right: parent.right
                anchors.rightMargin: Sizes.w(3)
                z: 1
            }

            Item {
                id: content
                x: card.padding
                y: card.padding
                width: card.width - 2 * card.padding
                height: modeView.item ? (modeView.item as Item).implicitHeight : 0

                // The mode's view; a change of mode fades the old one out and the new in.
                Q.Loader {
                    id: modeView
                    width: parent.width
                    sourceComponent: loginMode
                    opacity: 0
                    Component.onCompleted: fadeIn.start()
                    NumberAnimation {
                        id: fadeIn
                        target: modeView
                        property: "opacity"
                        from: 0; to: 1; duration: 550; easing.type: Easing.InOutCubic
                    }
                }
            }
        }
    }

    Connections {
        target: page.auth
        ignoreUnknownSignals: true
        function onAuthStatusChanged() { fadeIn.restart() }
    }

    Component {
        id: loginMode
        Item {
            implicitHeight: Math.max(form.implicitHeight, logo.height)
            DLoginFields {
                id: form
                anchors.left: parent.left
                width: (parent.width - Sizes.w(12)) / 2
                anchors.verticalCenter: parent.verticalCenter
                focus: true
            }
            Image {
                id: logo
                objectName: "authLogo"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: (parent.width - Sizes.w(12)) / 2
                height: Math.min(width, Sizes.h(260))
                // Fitted into the item: the smaller side is the size drawn. Decoded once the
                // layout has given it a size, and at both sides at once (each change of the
                // size decodes the picture again).
                source: width > 0 && height > 0 ? ViewHelpers.appLogo(Math.min(width, height) * Screen.devicePixelRatio) : ""
                sourceSize: ViewHelpers.pictureSize(width, height)
                fillMode: Image.PreserveAspectFit
                smooth: true
                asynchronous: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "Lumeno"
            }
        }
    }
}
