import QtQuick
import QtQuick as Q
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The sign-in gate: the logo with a band of light sweeping across it once, while the
// client decides between the login and the navigation shell.
Item {
    id: page
    objectName: "userState"

    property string routeName: "/"
    property var routeArgument

    UserStateGate {
        id: gate
        window: page.Window.window
    }
    Component.onCompleted: gate.checkUserState()

    // Under the logo, while the gate waits and is the page shown: the login screen's kinds
    // of drawing, prepared unseen before the login comes (see RendererWarmUp). Gone before
    // the page fades out, when its cover would no longer hide it.
    Q.Loader {
        objectName: "rendererWarmUpLoader"
        anchors.fill: parent
        active: gate.waiting && page.StackView.status === StackView.Active
        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        sourceComponent: RendererWarmUp {
            coverColor: page.Window.window ? page.Window.window.color : "white"
        }
        // qmllint enable unqualified
    }

    Image {
        id: logo
        objectName: "appLogo"
        anchors.centerIn: parent
        width: Sizes.w(200)
        height: width
        source: ViewHelpers.appLogo(width * Screen.devicePixelRatio)
        // Decoded at the size it is drawn: a smaller texture, and sharp at every window size.
        sourceSize.width: Math.ceil(width)
        sourceSize.height: Math.ceil(width)
        fillMode: Image.PreserveAspectFit
        smooth: true
        Accessible.role: Accessible.Graphic
        Accessible.name: "Lumeno"

        Item {
            anchors.fill: parent
            clip: true
            Rectangle {
                id: band
                width: parent.width * 0.35
                height: parent.height * 2
                y: -parent.height / 2
                x: -width * 2
                rotation: 20
                opacity: 0.55
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: "#00FFFFFF" }
                    GradientStop { position: 0.5; color: "#FFFFFFFF" }
                    GradientStop { position: 1.0; color: "#00FFFFFF" }
                }
                NumberAnimation on x {
                    from: -band.width * 2
                    to: logo.width + band.width
                    duration: 900
                    easing.type: Easing.InOutQuad
                    running: true
                }
            }
        }
    }
}
