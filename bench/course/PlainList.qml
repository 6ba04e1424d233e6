import QtQuick

// The yardstick of the course content screen's side column: a plain ListView of one line of
// text per lesson, its model set from C++ (a QStringListModel) when the answer is decoded.
// The heading is drawn before the answer comes, as the screen's title bar is, so the first
// text of the window is not counted against the list.
Window {
    id: window

    property var rows: null

    visible: true
    color: "white"

    Text {
        id: heading
        width: parent.width
        height: 56
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "محتوى الدورة"
    }

    ListView {
        objectName: "plainList"
        anchors.top: heading.bottom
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
