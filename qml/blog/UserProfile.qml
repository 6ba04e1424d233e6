import QtQuick
import Lumeno.Core

// A person line: the round picture, and beside it the full name (one line, semi-bold)
// above the role in grey. A person without a record shows the key "username" and the
// profile picture.
//     UserProfile { width: parent.width; user: ({ fullName: "…", avatar: "…", roleName: "…" }) }
Item {
    id: root

    property var user: ({})
    // The name's and the role's colours (white over a picture, say).
    property color nameColor: AppThemes.black87
    property color roleColor: "#868686"
    property real pictureSize: Sizes.r(52)
    // What is behind the line: the picture's ring takes its colour.
    property color backgroundColor: "white"

    readonly property bool known: !!user && user.fullName !== undefined
    readonly property string fullName: known && user.fullName ? user.fullName : "username"
    readonly property string roleName: !!user && user.roleName ? user.roleName : ""
    // The platform's role names, shown in the interface's language; any other as sent.
    readonly property var roleKeys: ({ teacher: "roleTeacher", user: "roleUser", admin: "roleAdmin" })
    readonly property string roleText: roleKeys[roleName] !== undefined ? roleKeys[roleName] : roleName

    implicitHeight: Math.max(pictureSize, texts.implicitHeight)
    implicitWidth: pictureSize + Sizes.w(4) + Math.max(name.implicitWidth, role.visible ? role.implicitWidth : 0)

    Accessible.role: Accessible.StaticText
    Accessible.name: name.text + (role.text !== "" ? ", " + role.text : "")

    CircleImage {
        id: picture
        objectName: "profilePicture"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: root.pictureSize
        height: width
        imageUrl: !!root.user && root.user.avatar ? root.user.avatar : ""
        ringColor: root.backgroundColor
    }
    Column {
        id: texts
        anchors.left: picture.right
        anchors.leftMargin: Sizes.w(4)
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter

        CustomTextWidget {
            id: name
            objectName: "profileName"
            width: parent.width
            label: root.fullName
            fontSize: 5.6
            fontWeight: Font.DemiBold
            color: root.nameColor
            Accessible.ignored: true
        }
        CustomTextWidget {
            id: role
            objectName: "profileRole"
            width: parent.width
            visible: text !== ""
            label: root.roleText
            fontSize: 4.8
            color: root.roleColor
            Accessible.ignored: true
        }
    }
}
