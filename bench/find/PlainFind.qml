import QtQuick
import QtQuick.Controls.Basic

// The yardstick of the course screen's lesson search: a field over a plain ListView of one
// line of text per lesson, in a column a quarter of the window wide as the side column is.
// Each change of the text hands it to `finder` (C++), which keeps the titles that hold every
// word and sets the list's model (a QStringListModel) to them.
Window {
    id: window

    property var rows: null
    property var finder: null

    visible: true
    color: "white"

    Rectangle {
        width: parent.width / 4
        height: parent.height
        color: "#F6F3F5"

        TextField {
            id: field
            objectName: "plainField"
            x: 6
            y: 8
            width: parent.width - 12
            height: 40
            onTextChanged: window.finder.find(text)
        }

        ListView {
            objectName: "plainList"
            anchors.top: field.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: window.rows
            delegate: Text {
                required property string display
                width: ListView.view.width
                height: 40
                leftPadding: 12
                rightPadding: 12
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: display
            }
        }
    }
}
