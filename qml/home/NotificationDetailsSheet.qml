import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// The content of a notification's details sheet: the title as sent, the date, and the
// message rendered as HTML in black. Only web pictures of the message are loaded, and only
// web links open (in the system browser).
Flickable {
    id: details
    objectName: "notificationDetails"

    property var notification: ({})
    property var sheet
    readonly property string sheetTitle: title

    readonly property string title: notification && notification.title ? notification.title : ""
    readonly property string message: notification && notification.message ? notification.message : ""
    readonly property var createdAt: notification ? notification.createdAt : 0
    readonly property real inset: UIConstants.sheetPaddingValue
    readonly property string language: Translations.language

    implicitHeight: body.height + Sizes.h(24)
    contentWidth: width
    contentHeight: implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {
        policy: details.contentHeight > details.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    Column {
        id: body
        x: details.inset
        y: Sizes.h(20)
        width: details.width - 2 * details.inset
        spacing: Sizes.h(8)

        CustomTextWidget {
            objectName: "detailsTitle"
            width: parent.width
            label: details.title
            isTranslated: false
            maxLines: 3
            fontSize: 7
            fontWeight: Font.Bold
            color: AppLightColors.grey33
            Accessible.role: Accessible.Heading
        }
        CustomTextWidget {
            objectName: "detailsDate"
            width: parent.width
            label: DateUtils.timeStampToDateHour((details.createdAt || 0) * 1000)
            fontSize: 5
            fontWeight: Font.Normal
            color: "#7A7A7A"
        }
        Rectangle {
            width: parent.width
            height: 1
            color: "#E1E1E1"
        }
        ServerHtmlText {
            objectName: "detailsMessage"
            width: parent.width
            html: details.message
            color: "black"
            linkColor: AppLightColors.primaryColor
        }
        Item {
            width: parent.width
            height: Sizes.h(40)
        }
        CustomButton {
            objectName: "detailsClose"
            width: parent.width
            height: Sizes.h(52)
            radius: 10
            label: "close"
            labelFontSize: 5.6
            labelWeight: Font.Bold
            labelColor: "white"
            pressAction: () => details.sheet ? details.sheet.close() : Navigator.back()
        }
    }
}
