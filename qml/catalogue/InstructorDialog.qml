import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import Lumeno
import Lumeno.Core

// A teacher's detail card: the full name, the biography and a close button, centred over
// the screen it was opened from. Opening blurs that screen more and more (5 times the
// progress) while the card fades in and grows past its size and settles; closing runs the
// same backwards. A click beside the card, Esc or the button closes it. Destroys itself
// once closed.
Popup {
    id: dialog

    property var user: ({ fullName: "", bio: "" })
    // The screen behind, drawn blurred under the card.
    property Item backdropSource: null
    // 0 closed, 1 open; the blur and the card follow it.
    property real progress: 0

    signal finished()

    readonly property string fullName: user && user.fullName ? user.fullName : ""
    readonly property string bio: user && user.bio ? user.bio : ""
    readonly property string language: Translations.language

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Sizes.w(300), (parent ? parent.width : 0) - 2 * UIConstants.horizontalPaddingValue)
    padding: Sizes.r(14)
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: Navigator.overlayOpened(dialog)
    onAboutToHide: Navigator.overlayClosed(dialog)
    onOpened: closeButton.forceActiveFocus()
    onClosed: {
        dialog.finished()
        dialog.destroy()
    }

    enter: Transition {
        ParallelAnimation {
            NumberAnimation { target: dialog; property: "progress"; from: 0; to: 1; duration: 300; easing.type: Easing.OutCubic }
            NumberAnimation { target: dialog; property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.OutCubic }
            NumberAnimation { target: dialog; property: "scale"; from: 0.8; to: 1; duration: 350; easing.type: Easing.OutBack }
        }
    }
    exit: Transition {
        ParallelAnimation {
            NumberAnimation { target: dialog; property: "progress"; from: 1; to: 0; duration: 250; easing.type: Easing.InCubic }
            NumberAnimation { target: dialog; property: "opacity"; from: 1; to: 0; duration: 250; easing.type: Easing.InCubic }
            NumberAnimation { target: dialog; property: "scale"; from: 1; to: 0.8; duration: 250; easing.type: Easing.InCubic }
        }
    }

    // The backdrop: the screen behind, blurred by the opening's progress, then dimmed.
    // Qt 6.4's lint cannot see the file's ids from inside a component.
    // qmllint disable unqualified
    T.Overlay.modal: Item {
        objectName: "instructorBackdrop"
        Accessible.ignored: true

        ShaderEffectSource {
            id: behind
            readonly property Item host: dialog.backdropSource
            readonly property point at: host ? host.mapToItem(parent, 0, 0) : Qt.point(0, 0)
            x: at.x
            y: at.y
            width: host ? host.width : 0
            height: host ? host.height : 0
            sourceItem: host
            live: true
            visible: false
        }
        GaussianBlur {
            objectName: "instructorBackdropBlur"
            anchors.fill: behind
            source: behind
            visible: dialog.backdropSource !== null && deviation > 0
            deviation: 5 * dialog.progress
            radius: Math.ceil(deviation * 2.5)
            samples: radius * 2 + 1
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.35 * dialog.progress)
        }
    }
    // qmllint enable unqualified

    background: Rectangle {
        objectName: "instructorCard"
        radius: Sizes.r(14)
        color: "white"
        border.width: 1
        border.color: AppThemes.colorScheme.primary
    }

    contentItem: Column { // qmllint disable deferred-property-id
        spacing: Sizes.h(10)
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Instructor Detail") + ": " + dialog.fullName
        // The pop-up's own node around it, a second dialog without a name, stays out of the tree.
        Component.onCompleted: if (parent) parent.Accessible.ignored = true
        LayoutMirroring.enabled: Translations.rightToLeft
        LayoutMirroring.childrenInherit: true

        CustomTextWidget {
            objectName: "instructorDialogName"
            width: parent.width
            label: dialog.fullName
            isTranslated: false
            fontSize: 7
            fontWeight: Font.Bold
            color: AppLightColors.grey33
            textAlign: Text.AlignHCenter
            maxLines: 1
            Accessible.role: Accessible.Heading
        }
        CustomTextWidget {
            objectName: "instructorDialogBio"
            width: parent.width
            // A teacher without a biography keeps the empty line, out of a screen reader's way.
            Accessible.ignored: dialog.bio === ""
            label: dialog.bio
            isTranslated: false
            fontSize: 5
            fontWeight: Font.Normal
            color: "#5F5F5F"
            textAlign: Text.AlignHCenter
            maxLines: 10
        }
        CustomButton {
            id: closeButton
            objectName: "instructorDialogClose"
            width: parent.width
            height: Sizes.h(44)
            radius: 10
            label: "إغلاق"
            labelFontSize: 5.6
            labelWeight: Font.Bold
            labelColor: "white"
            pressAction: () => dialog.close()
        }
    }
}
