import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno
import Lumeno.Core

// The forgotten-password sheet: the mobile number to send a code to, then the code.
// The state of the reset lives in DResetPasswordController and outlasts the sheet.
Item {
    id: root
    objectName: "DForgotPasswordWidget"

    property var sheet                               // set by the sheet that shows it
    readonly property string sheetTitle: qsTr("resetPassword")
    readonly property DResetPasswordController reset: Services.find("DResetPasswordController") as DResetPasswordController
    readonly property DAuthController auth: Services.find("DAuthController") as DAuthController
    readonly property bool showOtpView: reset ? reset.showOtpView : false
    property bool isIdentifierValid: false
    property bool isOtpComplete: false
    readonly property string language: Translations.language
    readonly property real gutter: UIConstants.sheetPaddingValue
    readonly property real buttonHeight: Math.max(Sizes.h(46), 44)

    // "Resend code in 58 s": the countdown with its unit, in the language's number forms
    // (Arabic counts two, three to ten, and eleven and more differently).
    function countdownText(seconds) {
        if (language === "ar" && seconds === 2)
            return qsTr("resendCodeInTwoSeconds")
        if (language === "ar" && seconds >= 3 && seconds <= 10)
            return qsTr("resendCodeInFewSeconds").arg(seconds)
        return qsTr("resendCodeInSeconds").arg(seconds)
    }
    function validatePhone() {
        isIdentifierValid = GeneralValidations.isNotEmpty(identifierField.text) === undefined
    }
    function validateOtp() {
        isOtpComplete = otpField.text.length === 5
    }
    function requestCode() {
        if (identifierField.validate())
            reset.sendOtp(identifierField.text, false)
    }
    function resend() {
        reset.sendOtp(identifierField.text, true)
    }
    function check() {
        if (isOtpComplete)
            reset.verifyOtp(otpField.text)
    }
    function close() {
        if (sheet)
            sheet.done(undefined)
    }

    implicitHeight: column.implicitHeight + 2 * Sizes.h(20)

    Component.onCompleted: {
        // The number the last code went to, when there is one.
        identifierField.text = reset && reset.sentIdentifier ? reset.sentIdentifier : ""
        validatePhone()
        if (showOtpView)
            otpField.focusField()
        else
            identifierField.focusField()
    }
    onShowOtpViewChanged: {
        if (showOtpView)
            otpField.focusField()
        else
            identifierField.focusField()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: root.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            y: Sizes.h(20)
            width: Math.min(scroller.width - 2 * root.gutter, Math.max(Sizes.w(240), 560))
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Sizes.h(12)

            // The number.
            Column {
                objectName: "identifierStep"
                width: parent.width
                spacing: Sizes.h(12)
                visible: !root.showOtpView

                CustomTextWidget {
                    width: parent.width
                    label: "forgotPasswordMessage"
                    maxLines: 2
                    fontSize: 7.5
                    fontWeight: 700
                }
                CustomTextWidget {
                    width: parent.width
                    label: "forgotPasswordResetMessage"
                    maxLines: 5
                    fontSize: 5.5
                    color: "#868686"
                }
                CustomFormField {
                    id: identifierField
                    objectName: "identifierField"
                    width: parent.width
                    hintText: "07XXXXXXX"
                    accessibleName: "phone"
                    digitsOnly: true
                    validateOnEdit: true
                    validator: (text) => GeneralValidations.isNotEmpty(text)
                    textInputAction: Qt.EnterKeySend
                    onChanged: root.validatePhone()
                    onFieldSubmitted: root.requestCode()
                    // Qt 6.4's lint cannot see the file's ids from inside a component.
                    // qmllint disable unqualified
                    suffix: Component {
                        CountryFlag {
                            objectName: "sheetFlag"
                            isoCode: root.auth ? root.auth.selectedCountry.isoCode : "JO"
                            countryName: root.auth ? (root.language === "ar"
                                                      ? root.auth.selectedCountry.arabicName
                                                      : root.auth.selectedCountry.englishName) : ""
                        }
                    }
                    // qmllint enable unqualified
                }
                CustomButton {
                    objectName: "sendCodeButton"
                    width: parent.width
                    height: root.buttonHeight
                    backgroundColor: root.isIdentifierValid ? AppThemes.colorScheme.primary : "#B4B4B4"
                    pressAction: () => root.requestCode()
                    Accessible.name: qsTr("resetPassword")
                    // Qt 6.4's lint cannot see the file's ids from inside a component.
                    // qmllint disable unqualified
                    child: Component {
                        Item {
                            Loader {
                                anchors.centerIn: parent
                                width: parent.height * 0.7
                                height: width
                                visible: root.reset && root.reset.isSendingOtp
                            }
                            CustomTextWidget {
                                anchors.fill: parent
                                visible: !(root.reset && root.reset.isSendingOtp)
                                label: "resetPassword"
                                fontSize: 6.5
                                fontWeight: 600
                                color: "white"
                                textAlign: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                Accessible.ignored: true
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            // The code.
            Column {
                objectName: "codeStep"
                width: parent.width
                spacing: Sizes.h(12)
                visible: root.showOtpView

                IconImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Sizes.w(28)
                    height: width
                    sourceSize.width: Math.ceil(width)
                    sourceSize.height: Math.ceil(height)
                    source: "qrc:/assets/svgs/lock.svg"
                    color: AppThemes.colorScheme.primary
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("checkCode")
                }
                CustomTextWidget {
                    width: parent.width
                    label: "checkCode"
                    maxLines: 2
                    textAlign: Text.AlignHCenter
                    fontSize: 7.5
                    fontWeight: 700
                }
                CustomTextWidget {
                    width: parent.width
                    label: "pleaseEnterOtp"
                    maxLines: 2
                    textAlign: Text.AlignHCenter
                    fontSize: 5.5
                    color: "#868686"
                }
                OtpCodeField {
                    id: otpField
                    objectName: "otpField"
                    width: parent.width
                    onChanged: root.validateOtp()
                    Keys.onReturnPressed: root.check()
                    Keys.onEnterPressed: root.check()
                }
                Item {
                    width: parent.width
                    height: Math.max(resendLink.implicitHeight, countdownText.implicitHeight)
                    readonly property int countdown: root.reset ? root.reset.countdown : 60
                    CustomRichText {
                        id: resendLink
                        objectName: "resendLink"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: parent.countdown > 59 || parent.countdown < 1
                        text: "haventRecievedCode"
                        actionText: "resend"
                        onTap: root.resend()
                    }
                    CustomTextWidget {
                        id: countdownText
                        objectName: "resendCountdown"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: !resendLink.visible
                        label: root.countdownText(parent.countdown)
                        isTranslated: false
                        fontSize: 5.5
                        color: "#868686"
                    }
                }
                CustomButton {
                    objectName: "checkButton"
                    width: parent.width
                    height: root.buttonHeight
                    backgroundColor: root.isOtpComplete ? AppThemes.colorScheme.primary : "#B4B4B4"
                    pressAction: () => root.check()
                    Accessible.name: qsTr("check")
                    // Qt 6.4's lint cannot see the file's ids from inside a component.
                    // qmllint disable unqualified
                    child: Component {
                        Item {
                            LoadingAnimation {
                                anchors.centerIn: parent
                                color: "white"
                                visible: root.reset && root.reset.isVerifyingOtp
                            }
                            CustomTextWidget {
                                anchors.fill: parent
                                visible: !(root.reset && root.reset.isVerifyingOtp)
                                label: "check"
                                fontSize: 6.5
                                fontWeight: 600
                                color: "white"
                                textAlign: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                Accessible.ignored: true
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            // Back to the login, from either step.
            CustomButton {
                objectName: "backToLoginButton"
                width: parent.width
                height: root.buttonHeight
                label: "login"
                labelFontSize: 6.5
                labelWeight: 600
                labelColor: AppThemes.colorScheme.primary
                backgroundColor: AppThemes.colorScheme.onSurface
                borderColor: AppThemes.colorScheme.primary
                pressAction: () => root.close()
            }
        }
    }
}
