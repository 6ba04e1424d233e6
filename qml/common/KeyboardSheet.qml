import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The content of the keyboard sheet: every key the client answers to on the screen that is
// showing, read from the key table, by section, in the current language. Each row reads
// "keys: what they do" to a screen reader; the sheet scrolls with the arrows, Page Up/Down
// and Home/End.
Flickable {
    id: keys
    objectName: "keyboardSheet"

    // The contexts listed: those active when the sheet opened.
    property var contexts: []
    property var sheet
    readonly property string sheetTitle: qsTr("keyboardKeys")
    readonly property bool rightToLeft: Translations.rightToLeft

    readonly property real inset: UIConstants.sheetPaddingValue
    readonly property real unit: Math.max(13, Sizes.sp(5.5))

    // The rows, headings among them; rebuilt when the language changes while the sheet is open.
    readonly property var model: {
        const rows = []
        for (const section of KeyBindings.sheet(contexts, rightToLeft)) {
            rows.push({ heading: true, title: section.title, keys: [], text: "", context: section.context, action: "" })
            for (const row of section.rows)
                rows.push({ heading: false, title: "", keys: row.keys, text: row.text, context: section.context,
                            action: row.action })
        }
        return rows
    }

    implicitHeight: body.height + Sizes.h(44)
    contentWidth: width
    contentHeight: implicitHeight
    clip: true
    focus: true
    boundsBehavior: Flickable.StopAtBounds
    Accessible.role: Accessible.List
    Accessible.name: sheetTitle
    ScrollBar.vertical: ScrollBar {
        policy: keys.contentHeight > keys.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    // The sheet takes the keyboard once it is up, so its keys scroll it at once.
    Component.onCompleted: Qt.callLater(keys.forceActiveFocus) // qmllint disable type

    function scrollBy(distance) {
        contentY = Math.max(0, Math.min(contentY + distance, contentHeight - height))
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Down) scrollBy(Sizes.h(60))
        else if (event.key === Qt.Key_Up) scrollBy(-Sizes.h(60))
        else if (event.key === Qt.Key_PageDown) scrollBy(height * 0.9)
        else if (event.key === Qt.Key_PageUp) scrollBy(-height * 0.9)
        else if (event.key === Qt.Key_Home) scrollBy(-contentHeight)
        else if (event.key === Qt.Key_End) scrollBy(contentHeight)
        else return
        event.accepted = true
    }

    Column {
        id: body
        y: Sizes.h(20)
        width: keys.width

        Text {
            objectName: "keyboardSheetTitle"
            width: keys.width
            leftPadding: keys.inset
            rightPadding: keys.inset
            bottomPadding: Sizes.h(8)
            text: keys.sheetTitle
            color: AppLightColors.grey33
            font.family: AppThemes.fontFamily
            font.pixelSize: keys.unit * 1.3
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Repeater {
            model: keys.model

            // Qt 6.4's lint cannot see the file's ids from inside a component.
            // qmllint disable unqualified
            delegate: Item {
                id: row
                required property var modelData
                objectName: modelData.heading ? "keysHeading_" + modelData.context
                                              : "keysRow_" + modelData.context + "_" + modelData.action
                width: keys.width
                height: modelData.heading ? heading.implicitHeight + Sizes.h(14)
                                          : Math.max(chips.height, description.implicitHeight) + Sizes.h(8)
                Accessible.role: modelData.heading ? Accessible.Heading : Accessible.ListItem
                Accessible.name: modelData.heading ? modelData.title : modelData.keys.join(", ") + ": " + modelData.text

                Text {
                    id: heading
                    visible: row.modelData.heading
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: Sizes.h(4)
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: keys.inset
                    anchors.rightMargin: keys.inset
                    text: row.modelData.title
                    color: AppThemes.colorScheme.primary
                    font.family: AppThemes.fontFamily
                    font.pixelSize: keys.unit * 1.05
                    font.bold: true
                    horizontalAlignment: Text.AlignLeft
                    Accessible.ignored: true
                }

                // The keys as keycaps, in a column of their own so the descriptions line up.
                Flow {
                    id: chips
                    visible: !row.modelData.heading
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: keys.inset
                    width: Math.min(parent.width * 0.34, Sizes.w(90))
                    spacing: Sizes.w(1.5)
                    Repeater {
                        model: row.modelData.keys
                        Rectangle {
                            required property string modelData
                            width: Math.max(capText.implicitWidth + keys.unit, keys.unit * 2)
                            height: capText.implicitHeight + keys.unit * 0.4
                            radius: 4
                            color: "#F4F4F6"
                            border.color: "#C9C9CF"
                            Text {
                                id: capText
                                anchors.centerIn: parent
                                text: parent.modelData
                                color: AppLightColors.grey33
                                font.family: AppThemes.fontFamily
                                font.pixelSize: keys.unit * 0.9
                                Accessible.ignored: true
                            }
                        }
                    }
                }
                Text {
                    id: description
                    visible: !row.modelData.heading
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: chips.right
                    anchors.right: parent.right
                    anchors.leftMargin: Sizes.w(3)
                    anchors.rightMargin: keys.inset
                    text: row.modelData.text
                    wrapMode: Text.Wrap
                    color: AppLightColors.grey33
                    font.family: AppThemes.fontFamily
                    font.pixelSize: keys.unit
                    horizontalAlignment: Text.AlignLeft
                    Accessible.ignored: true
                }
            }
            // qmllint enable unqualified
        }
    }
}
