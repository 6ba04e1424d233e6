import QtQuick
import QtQuick.Controls.Basic

ApplicationWindow {
    width: 950
    height: 750
    visible: true
    title: "bare"
    StackView {
        anchors.fill: parent
        initialItem: Item {
            Button { anchors.centerIn: parent; text: "Button" }
        }
    }
}
