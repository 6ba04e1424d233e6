import QtQuick
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

// One comment: the commenter's line with the options button, the text and its date, and
// under it each reply in a bordered panel (a reply's options are its comment's).
Rectangle {
    id: root

    // The comment's row: "comment", "createAt", "user" and "replies".
    property var comment: ({})
    property var optionsAction: null
    property bool focusRing: false
    // The comment's own options button, for the keyboard.
    readonly property alias optionsButton: options

    readonly property real inset: Sizes.r(12)
    readonly property var replies: comment && comment.replies ? comment.replies : []

    function openOptions() {
        const action = optionsAction // a function value, called as such
        if (typeof action === "function")
            action()
    }

    implicitHeight: body.height + 2 * inset
    radius: Sizes.r(15)
    color: "white"
    border.width: focusRing ? 2 : 1
    border.color: focusRing ? AppThemes.colorScheme.primary : AppLightColors.greyE7

    Accessible.role: Accessible.ListItem
    Accessible.name: profile.Accessible.name + ": " + text.text

    Column {
        id: body
        x: root.inset
        y: root.inset
        width: root.width - 2 * root.inset
        spacing: Sizes.h(6)

        Item {
            width: parent.width
            height: Math.max(profile.implicitHeight, options.height)
            UserProfile {
                id: profile
                objectName: "commentUser"
                anchors.left: parent.left
                anchors.right: options.left
                anchors.verticalCenter: parent.verticalCenter
                user: root.comment ? root.comment.user : ({})
            }
            OptionsButton {
                id: options
                objectName: "commentOptions"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                pressAction: () => root.openOptions()
            }
        }
        CustomTextWidget {
            id: text
            objectName: "commentText"
            width: parent.width
            label: root.comment && root.comment.comment ? root.comment.comment : ""
            isTranslated: false
            maxLines: 100000
            fontSize: 5.4
            color: "#6F6F6F"
            Accessible.ignored: true
        }
        CustomTextWidget {
            objectName: "commentDate"
            width: parent.width
            label: DateUtils.timeStampToDate(root.comment ? root.comment.createAt : 0)
            fontSize: 4.6
            Accessible.ignored: true
        }

        Repeater {
            model: root.replies
            // Qt 6.4's lint cannot see the file's ids from inside a component.
            // qmllint disable unqualified
            Rectangle {
                id: reply
                required property int index
                required property var modelData
                objectName: "reply" + index
                width: body.width
                height: replyBody.height + 2 * Sizes.r(10)
                radius: Sizes.r(12)
                color: "white"
                border.width: 1
                border.color: "#E1E1E1"
                Accessible.role: Accessible.ListItem
                Accessible.name: replyProfile.Accessible.name + ": " + replyText.text

                Column {
                    id: replyBody
                    x: Sizes.r(10)
                    y: Sizes.r(10)
                    width: reply.width - 2 * Sizes.r(10)
                    spacing: Sizes.h(4)
                    Item {
                        width: parent.width
                        height: Math.max(replyProfile.implicitHeight, replyOptions.height)
                        UserProfile {
                            id: replyProfile
                            objectName: "replyUser"
                            anchors.left: parent.left
                            anchors.right: replyOptions.left
                            anchors.verticalCenter: parent.verticalCenter
                            pictureSize: Sizes.r(44)
                            user: reply.modelData.user
                        }
                        OptionsButton {
                            id: replyOptions
                            objectName: "replyOptions"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            pressAction: () => root.openOptions()
                        }
                    }
                    CustomTextWidget {
                        id: replyText
                        objectName: "replyText"
                        width: parent.width
                        label: reply.modelData.comment ? reply.modelData.comment : ""
                        fontSize: 5.2
                        color: "#6F6F6F"
                        Accessible.ignored: true
                    }
                    CustomTextWidget {
                        objectName: "replyDate"
                        width: parent.width
                        label: DateUtils.timeStampToDate(reply.modelData.createAt)
                        fontSize: 4.6
                        Accessible.ignored: true
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
