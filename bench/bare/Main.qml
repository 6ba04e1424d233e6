import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// What a usable first screen needs at the least: a label, a text field and a button, with
// their text, in a stack of pages as the client has. With picture set (--picture), the
// client's logo stands above them, decoded at the size it is drawn, as the sign-in gate
// shows it: the least a first screen that shows a picture costs.
ApplicationWindow {
    id: root

    property bool picture: false

    width: 950
    height: 750
    visible: true
    title: "bare"
    StackView {
        anchors.fill: parent
        initialItem: Item {
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 12
                Image {
                    visible: root.picture
                    source: root.picture ? "qrc:/images/app_logo_512.png" : ""
                    sourceSize.width: 200
                    sourceSize.height: 200
                    Layout.alignment: Qt.AlignHCenter
                }
                Label { text: "رقم الهاتف" }
                TextField { placeholderText: "7XXXXXXX"; Layout.preferredWidth: 300 }
                Button { text: "تسجيل الدخول"; Layout.fillWidth: true }
            }
        }
    }
}
