import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno
import Lumeno.Core

// The new password, typed twice, sent with the accepted code.
Rectangle {
    id: page
    objectName: "DResetPasswordScreen"

    property string routeName
    property var routeArgument

    readonly property DResetPasswordController reset: Services.find("DResetPasswordController") as DResetPasswordController
    property bool showNewPassword: false
    property bool showConfirmation: false
    property bool passwordsMatch: false
    readonly property string language: Translations.language
    readonly property real gutter: UIConstants.horizontalPaddingValue
    readonly property real formWidth: Math.min(width - 2 * gutter, Math.max(Sizes.w(240), 560))

    color: AppThemes.lightTheme.scaffoldBackgroundColor

    // Only a change of the confirmation compares the two texts, exactly as typed.
    function validatePasswords() {
        passwordsMatch = newPasswordField.text === confirmField.text
    }
    function submit() {
        const newOk = newPasswordField.validate()
        confirmField.validate()
        // An empty confirmation is invalid without an error text of its own.
        const confirmOk = GeneralValidations.confirmPasswordValidator(confirmField.text, newPasswordField.text) === undefined
        if (newOk && confirmOk)
            reset.resetPassword(confirmField.text)
    }

    // The first field takes the keyboard once the screen is up (the sheet it came from has
    // closed by then and handed its focus back).
    StackView.onActivated: newPasswordField.focusField()
    // Esc goes back (the key table's "back").
    Keys.onPressed: (event) => {
        if (KeyBindings.action("page", event.key, event.modifiers) === "back") {
            Navigator.back()
            event.accepted = true
        }
    }
    KeyContext {
        name: "page"
    }

    CustomAppBar {
        id: appBar
        anchors.top: parent.top
        width: parent.width
        title: "resetPassword"
        centerTitle: false
    }

    Flickable {
        id: scroller
        anchors.top: appBar.bottom
        anchors.bottom: buttonBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: width
        contentHeight: form.height + Sizes.h(20)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: form
            y: Sizes.h(20)
            width: page.formWidth
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Sizes.h(8)

            TextWithTextField {
                id: newPasswordField
                objectName: "newPasswordField"
                width: parent.width
                label: "newPassword"
                hintText: "newPassword"
                obscureText: !page.showNewPassword
                validateOnEdit: true
                // The login's rule: a new password the login form refuses could never be used.
                validator: (text) => GeneralValidations.passwordValidator(text)
                textInputAction: Qt.EnterKeyNext
                onFieldSubmitted: confirmField.focusField()
                prefixIcon: lockIcon
                // Qt 6.4's lint cannot see the file's ids from inside a component.
                // qmllint disable unqualified
                suffix: Component {
                    EyeButton {
                        shown: page.showNewPassword
                        onClicked: page.showNewPassword = !page.showNewPassword
                    }
                }
                // qmllint enable unqualified
            }
            TextWithTextField {
                id: confirmField
                objectName: "confirmPasswordField"
                width: parent.width
                label: "confirmNewPassword"
                hintText: "confirmNewPassword"
                obscureText: !page.showConfirmation
                validateOnEdit: true
                validator: (text) => GeneralValidations.confirmPasswordValidator(text, newPasswordField.text)
                textInputAction: Qt.EnterKeyDone
                onChanged: page.validatePasswords()
                onFieldSubmitted: page.submit()
                prefixIcon: lockIcon
                // Qt 6.4's lint cannot see the file's ids from inside a component.
                // qmllint disable unqualified
                suffix: Component {
                    EyeButton {
                        shown: page.showConfirmation
                        onClicked: page.showConfirmation = !page.showConfirmation
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    Component {
        id: lockIcon
        IconImage {
            width: Sizes.w(8)
            height: width
            sourceSize.width: Math.ceil(width)
            sourceSize.height: Math.ceil(height)
            source: "qrc:/assets/svgs/lock.svg"
            color: "#B4B4B4"
        }
    }

    Item {
        id: buttonBar
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.max(Sizes.h(46), 44) + 2 * Sizes.h(16)
        CustomButton {
            objectName: "resetPasswordButton"
            anchors.centerIn: parent
            width: page.formWidth
            height: Math.max(Sizes.h(46), 44)
            backgroundColor: page.passwordsMatch ? AppThemes.colorScheme.primary : "#B4B4B4"
            pressAction: () => page.submit()
            Accessible.name: qsTr("resetPassword")
            // Qt 6.4's lint cannot see the file's ids from inside a component.
            // qmllint disable unqualified
            child: Component {
                Item {
                    LoadingAnimation {
                        anchors.centerIn: parent
                        color: "white"
                        visible: page.reset && page.reset.isResetting
                    }
                    CustomTextWidget {
                        anchors.fill: parent
                        visible: !(page.reset && page.reset.isResetting)
                        label: "resetPassword"
                        fontSize: 6.5
                        fontWeight: 600
                        color: AppThemes.colorScheme.onSurface
                        textAlign: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
