import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// What a usable first screen needs at the least: a label, a text field and a button, with
// their text, in a stack of pages as the client has.
ApplicationWindow {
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
                Label { text: "رقم الهاتف" }
                TextField { placeholderText: "7XXXXXXX"; Layout.preferredWidth: 300 }
                Button { text: "تسجيل الدخول"; Layout.fillWidth: true }
            }
        }
    }
}
