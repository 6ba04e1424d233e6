import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno
import Lumeno.Core

// The login form: the phone with the selected country's flag, the password with its eye,
// the link to the password reset and the login button. Enter in the password field logs
// in when the button would.
FocusScope {
    id: root
    objectName: "DLoginFields"

    readonly property DAuthController auth: Services.find("DAuthController") as DAuthController
    property bool showPassword: false
    property bool isPhoneValid: false
    property bool isPasswordValid: false
    readonly property bool loginLoading: auth ? auth.loginLoading : false
    readonly property bool canLogin: isPhoneValid && isPasswordValid && !loginLoading
    readonly property string language: Translations.language

    readonly property alias phoneField: phoneField
    readonly property alias passwordField: passwordField
    readonly property alias loginButton: loginButton

    function validateFields() {
        isPhoneValid = GeneralValidations.isNotEmpty(phoneField.text) === undefined
        isPasswordValid = GeneralValidations.passwordValidator(passwordField.text) === undefined
    }
    function submit() {
        if (canLogin)
            auth.login(phoneField.text, passwordField.text)
    }
    function openForgotPassword() {
        const reset = Services.find("DResetPasswordController") as DResetPasswordController
        ViewHelpers.baseBottomSheet(forgotSheet, root).then(() => {
            if (reset)
                reset.disableOtpView()
        })
    }

    implicitHeight: column.implicitHeight

    // A reset refused for its code comes back here: the sheet opens on its code step.
    Connections {
        target: Services.find("DResetPasswordController") as DResetPasswordController
        function onCodeRefused() {
            root.openForgotPassword()
        }
    }

    // The keyboard starts in the phone field.
    Component.onCompleted: Qt.callLater(phoneField.focusField) // qmllint disable type

    Column {
        id: column
        width: parent.width
        spacing: Sizes.h(6)

        TextWithTextField {
            id: phoneField
            objectName: "phoneField"
            width: parent.width
            label: "phone"
            hintText: "7XXXXXXX"
            digitsOnly: true
            validateOnEdit: true
            validator: (text) => GeneralValidations.isNotEmpty(text)
            textInputAction: Qt.EnterKeyNext
            focus: true
            onChanged: root.validateFields()
            onFieldSubmitted: passwordField.focusField()
            // Qt 6.4's lint cannot see the file's ids from inside a component.
            // qmllint disable unqualified
            suffix: Component {
                CountryFlag {
                    objectName: "loginFlag"
                    isoCode: root.auth ? root.auth.selectedCountry.isoCode : "JO"
                    countryName: root.auth ? (Translations.language === "ar"
                                              ? root.auth.selectedCountry.arabicName
                                              : root.auth.selectedCountry.englishName) : ""
                }
            }
            // qmllint enable unqualified
        }

        TextWithTextField {
            id: passwordField
            objectName: "passwordField"
            width: parent.width
            label: "password"
            hintText: "*********"
            obscureText: !root.showPassword
            validateOnEdit: true
            validator: (text) => GeneralValidations.passwordValidator(text)
            textInputAction: Qt.EnterKeyGo
            onChanged: root.validateFields()
            onFieldSubmitted: root.submit()
            // Qt 6.4's lint cannot see the file's ids from inside a component.
            // qmllint disable unqualified
            suffix: Component {
                EyeButton {
                    objectName: "showPasswordButton"
                    shown: root.showPassword
                    iconColor: "#868686"
                    onClicked: root.showPassword = !root.showPassword
                }
            }
            // qmllint enable unqualified
        }

        AbstractButton {
            id: forgotLink
            objectName: "forgotPasswordLink"
            width: Math.min(implicitWidth, parent.width)
            activeFocusOnTab: true
            onClicked: root.openForgotPassword()
            Keys.onReturnPressed: root.openForgotPassword()
            Keys.onEnterPressed: root.openForgotPassword()
            contentItem: CustomTextWidget {
                label: "forgotPassword"
                fontSize: 5.5
                fontWeight: 500
                color: AppThemes.colorScheme.primary
                font.underline: forgotLink.hovered || forgotLink.visualFocus
                Accessible.ignored: true
            }
            background: null
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            Accessible.role: Accessible.Link
            Accessible.name: qsTr("forgotPassword")
            Accessible.onPressAction: root.openForgotPassword()
        }

        Item { width: 1; height: Sizes.h(8) }

        // The login button, wrapped so that the pointer over it shows whether it can be
        // pressed: a disabled button receives no hover of its own.
        Item {
            width: parent.width
            height: Math.max(Sizes.h(46), 44)
            HoverHandler {
                cursorShape: root.canLogin ? Qt.PointingHandCursor : Qt.ForbiddenCursor
            }
            Button {
                id: loginButton
                objectName: "loginButton"
                anchors.fill: parent
                enabled: root.canLogin
                activeFocusOnTab: true
                onClicked: root.submit()
                Keys.onReturnPressed: root.submit()
                Keys.onEnterPressed: root.submit()
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("login")
                Accessible.onPressAction: root.submit()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                background: Rectangle {
                    objectName: "loginButtonFill"
                    radius: 10
                    color: root.isPhoneValid && root.isPasswordValid ? AppThemes.colorScheme.primary : "#E0E0E0"
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: "black"
                        opacity: loginButton.down ? 0.12 : loginButton.hovered ? 0.06 : 0
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -3
                        radius: parent.radius + 3
                        color: "transparent"
                        border.width: 2
                        border.color: AppThemes.colorScheme.secondary
                        visible: loginButton.visualFocus
                    }
                }
                contentItem: Item {
                    Loader {
                        objectName: "loginSpinner"
                        anchors.centerIn: parent
                        width: parent.height * 0.7
                        height: width
                        visible: root.loginLoading
                    }
                    CustomTextWidget {
                        anchors.fill: parent
                        visible: !root.loginLoading
                        label: "login"
                        fontSize: 6.5
                        fontWeight: 600
                        color: "white"
                        textAlign: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    Component {
        id: forgotSheet
        DForgotPasswordWidget {}
    }
}
