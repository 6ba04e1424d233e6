import QtQuick
import QtQuick.Controls.Basic
import Lumeno.Core

// The options of a comment: "reply" for a signed-in student, and "report". The sheet's
// result is the choice ("reply" or "report"); Up and Down move between them.
Column {
    id: root
    objectName: "commentOptionsSheet"

    property var sheet
    readonly property string sheetTitle: qsTr("commentOptions")
    property bool isLoggedIn: false
    readonly property string language: Translations.language

    topPadding: Sizes.h(20)
    bottomPadding: Sizes.h(28)
    spacing: Sizes.h(6)

    // The sheet comes last, after the flag.
    onSheetChanged: (isLoggedIn ? replyChoice : reportChoice).forceActiveFocus()

    CustomTextWidget {
        x: UIConstants.sheetPaddingValue
        width: root.width - 2 * x
        label: "commentOptions"
        fontSize: 7
        fontWeight: Font.Bold
        color: AppThemes.black87
        Accessible.role: Accessible.Heading
    }

    component Choice: ItemDelegate {
        id: choice
        property string key: ""
        property string iconName: ""
        x: UIConstants.sheetPaddingValue
        width: parent ? parent.width - 2 * x : 0
        height: Sizes.h(52)
        focusPolicy: Qt.StrongFocus
        text: qsTr(key)
        Accessible.role: Accessible.MenuItem
        Accessible.name: choice.text
        Keys.onReturnPressed: choice.clicked()
        Keys.onEnterPressed: choice.clicked()
        background: Rectangle {
            radius: Sizes.r(10)
            color: choice.down ? "#EDEDED" : choice.hovered ? "#F5F5F5" : "white"
            border.width: choice.visualFocus ? 2 : 0
            border.color: AppThemes.colorScheme.primary
        }
        contentItem: Row {
            spacing: Sizes.w(6)
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "image://tinted/2F3133/" + choice.iconName
                sourceSize.width: Math.ceil(Sizes.r(22))
                sourceSize.height: Math.ceil(Sizes.r(22))
                Accessible.ignored: true
            }
            CustomTextWidget {
                anchors.verticalCenter: parent.verticalCenter
                label: choice.key
                fontSize: 6
                color: AppLightColors.grey33
                Accessible.ignored: true
            }
        }
    }

    Choice {
        id: replyChoice
        objectName: "replyChoice"
        visible: root.isLoggedIn
        key: "reply"
        iconName: "replay"
        onClicked: root.sheet.done("reply")
        KeyNavigation.down: reportChoice
    }
    Choice {
        id: reportChoice
        objectName: "reportChoice"
        key: "report"
        iconName: "report"
        onClicked: root.sheet.done("report")
        KeyNavigation.up: root.isLoggedIn ? replyChoice : null
    }
}
