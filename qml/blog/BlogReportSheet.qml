import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The report sheet: the reader's message to the reviewer. A blank message does nothing; a
// comment without a usable id says it cannot be reported; otherwise the report is sent and
// the sheet closes at once (the toast follows the answer).
Item {
    id: root
    objectName: "reportSheet"

    property var sheet
    readonly property string sheetTitle: qsTr("report")
    property var commentId

    // (Qt 6.4's lint knows Qt.inputMethod only as an object.)
    readonly property real keyboardHeight: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type
    implicitHeight: column.implicitHeight + keyboardHeight

    // Set when the report was asked for a comment without a usable id: the sheet says why
    // it sends nothing.
    property bool unreportable: false

    function submit() {
        if (!BlogShell.isReportable(root.commentId)) {
            unreportable = true
            return
        }
        if (BlogShell.report(root.commentId, input.text))
            root.sheet.done(true)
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
            width: parent.width
            label: "messageToReviewer"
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
        CustomTextWidget {
            objectName: "reportUnavailable"
            width: parent.width
            visible: root.unreportable
            label: "reportNoCommentId"
            fontSize: 5.5
            color: "#C94127"
            Accessible.role: Accessible.AlertMessage
            Accessible.name: qsTr(label)
        }
        CustomButton {
            objectName: "submitReportButton"
            width: parent.width
            height: Sizes.h(52)
            radius: 10
            label: "report"
            labelColor: AppThemes.colorScheme.onSurface
            labelFontSize: 6.2
            activeFocusOnTab: true
            pressAction: () => root.submit()
        }
    }
}
