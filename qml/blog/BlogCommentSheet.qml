import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The comment sheet: a comment on the article (no comment id) or a reply to a comment.
// Submitting a blank text does nothing; otherwise the text is sent once and the sheet
// closes when the server has answered (the server's success message is a toast).
Item {
    id: root
    objectName: "commentSheet"

    property var sheet
    property var blogId
    property var commentId: null
    readonly property bool isReply: commentId !== null && commentId !== undefined
    readonly property string sheetTitle: qsTr(isReply ? "replyToComment" : "comments")
    readonly property alias sender: sender

    // Clear of an on-screen keyboard, when the host has one.
    // (Qt 6.4's lint knows Qt.inputMethod only as an object.)
    readonly property real keyboardHeight: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type
    implicitHeight: column.implicitHeight + keyboardHeight

    function submit() { return sender.submit(root.blogId, root.commentId, input.text) }

    BlogCommentSender {
        id: sender
        onFinished: (accepted) => root.sheet.done(accepted)
    }

    Component.onCompleted: input.forceFocus()

    Column {
        id: column
        x: UIConstants.sheetPaddingValue
        width: root.width - 2 * x
        topPadding: Sizes.h(20)
        bottomPadding: Sizes.h(28)
        spacing: Sizes.h(14)

        CustomTextWidget {
            objectName: "commentSheetTitle"
            width: parent.width
            label: root.isReply ? "replyToComment" : "comments"
            fontSize: 7
            fontWeight: Font.Bold
            color: AppThemes.black87
            Accessible.role: Accessible.Heading
        }
        DescriptionInput {
            id: input
            width: parent.width
            hint: "description"
        }
        CustomButton {
            objectName: "submitCommentButton"
            width: parent.width
            height: Sizes.h(52)
            radius: 10
            label: sender.isSending ? "" : "submitComment"
            child: sender.isSending ? sendingView : null
            labelColor: AppThemes.colorScheme.onSurface
            labelFontSize: 6.2
            activeFocusOnTab: true
            Accessible.name: qsTr("submitComment")
            pressAction: () => root.submit()
        }
    }

    Component {
        id: sendingView
        Item {
            implicitWidth: 30
            implicitHeight: 30
            LoadingAnimation {
                objectName: "commentSending"
                anchors.centerIn: parent
                scale: 0.6
                color: "white"
            }
        }
    }
}
