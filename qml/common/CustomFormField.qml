import QtQuick
import QtQuick as Q
import QtQuick.Controls.Basic
import Lumeno.Core

// A one-line text input with an outlined border, a translated hint and an error line.
//     CustomFormField { width: 300; hintText: "07XXXXXXX"; digitsOnly: true
//                       validator: (text) => text === "" ? "cantBeEmpty" : undefined }
// `validate()` runs the validator and shows its error (a text or a translation key) under
// the field until the next validation; an empty error text marks the field invalid (its
// border) without a line under it. A press anywhere outside the field takes the
// keyboard focus away from it.
Item {
    id: root

    property string hintText: ""                // text or translation key
    property var controller: null          // any object with a `text` property, kept in step
    property bool obscureText: false
    property int keyboardType: Qt.ImhNone       // input method hints
    property int textInputAction: Qt.EnterKeyDefault
    property real borderRadius: 10
    property real horizontalPadding: 10
    property real verticalPadding: Responsive.isTablet ? Sizes.h(20) : 0
    property var validator: null                // (text) => error text or key; undefined when valid
    property bool filled: false
    property color fillColor: "transparent"     // counts only when `filled`
    property Component suffix: null             // at the end of the field
    property Component prefixIcon: null         // at the start of the field
    property bool digitsOnly: false             // only when no inputFormatters are given
    property var inputFormatters: null          // functions (text) => filtered text, in order
    property string accessibleName: ""          // the hint when empty
    property bool validateOnEdit: false         // shows the validator's error as the user edits

    property alias text: field.text
    readonly property alias textField: field
    property string errorText: ""
    property bool invalid: false                // the last validation failed, with or without a text

    signal changed(string value)
    signal fieldSubmitted(string value)

    function validate() {
        const check = validator // a function value, called as such
        const error = typeof check === "function" ? check(field.text) : undefined
        invalid = error !== undefined && error !== null
        errorText = invalid ? String(error) : ""
        return !invalid
    }
    function focusField() { field.forceActiveFocus() }

    // Keeps digits only; Arabic-Indic and Persian digits become their Western forms.
    function keepDigits(value) {
        return value.replace(/[\u0660-\u0669]/g, d => String(d.charCodeAt(0) - 0x0660))
                    .replace(/[\u06F0-\u06F9]/g, d => String(d.charCodeAt(0) - 0x06F0))
                    .replace(/[^0-9]/g, "")
    }
    function filters() {
        if (inputFormatters && inputFormatters.length > 0)
            return inputFormatters
        return digitsOnly ? [keepDigits] : []
    }
    function filtered(value) {
        for (const filter of filters())
            value = filter(value)
        return value
    }

    // Makes sure this engine follows a change of language (qsTr bindings below).
    readonly property string language: Translations.language
    readonly property bool mirrored: LayoutMirroring.enabled
    readonly property real startInset: horizontalPadding + (prefixLoader.item ? prefixLoader.width + 8 : 0)
    readonly property real endInset: horizontalPadding + (suffixLoader.item ? suffixLoader.width + 8 : 0)

    implicitWidth: 280
    implicitHeight: column.implicitHeight

    TapOutside {
        target: root
        enabled: field.activeFocus
        onTapped: field.focus = false
    }

    Connections {
        target: root.controller
        ignoreUnknownSignals: true
        function onTextChanged() {
            if (root.controller.text !== field.text)
                field.text = root.controller.text
        }
    }
    Component.onCompleted: {
        if (controller && controller.text !== undefined)
            field.text = controller.text
    }

    Column {
        id: column
        width: parent.width
        spacing: 4

        TextField {
            id: field
            objectName: "formField"
            width: parent.width
            enabled: root.enabled
            font.family: AppThemes.fontFamily
            font.pixelSize: Math.max(1, Sizes.sp(6))
            color: AppThemes.black87
            placeholderText: qsTr(root.hintText)
            placeholderTextColor: "#9E9E9E"
            selectionColor: AppThemes.colorScheme.primary
            selectedTextColor: "white"
            horizontalAlignment: TextInput.AlignLeft      // the start of the line, mirrored in Arabic
            verticalAlignment: TextInput.AlignVCenter
            echoMode: root.obscureText ? TextInput.Password : TextInput.Normal
            inputMethodHints: root.digitsOnly && !(root.inputFormatters && root.inputFormatters.length)
                              ? (root.keyboardType | Qt.ImhDigitsOnly) : root.keyboardType
            EnterKey.type: root.textInputAction
            leftPadding: root.mirrored ? root.endInset : root.startInset
            rightPadding: root.mirrored ? root.startInset : root.endInset
            topPadding: root.verticalPadding
            bottomPadding: root.verticalPadding

            // The field's name; the client's accessible interface of text inputs reads it
            // even for a password edit, which Qt Quick leaves unnamed.
            readonly property string accessibleLabel: qsTr(root.accessibleName !== "" ? root.accessibleName
                                                                                     : root.hintText)
            Accessible.role: Accessible.EditableText
            Accessible.name: accessibleLabel
            Accessible.description: root.errorText !== "" ? qsTr(root.errorText) : ""
            // A password echo makes it a password edit by itself.

            onTextEdited: {
                const kept = root.filtered(text)
                if (kept !== text) {
                    // The cursor stays after the same kept characters.
                    const cursor = root.filtered(text.slice(0, cursorPosition)).length
                    text = kept
                    cursorPosition = Math.min(cursor, kept.length)
                }
                if (root.validateOnEdit)
                    root.validate()
                root.changed(text)
            }
            onTextChanged: {
                if (root.controller && root.controller.text !== undefined && root.controller.text !== text)
                    root.controller.text = text
            }
            onAccepted: root.fieldSubmitted(text)

            background: Rectangle {
                objectName: "formFieldBorder"
                implicitHeight: 40
                radius: root.borderRadius
                color: root.filled ? root.fillColor : "transparent"
                border.width: 1
                border.color: !root.enabled ? "#CBD5E1"
                              : field.activeFocus ? "black"
                              : root.invalid ? "#C94127"
                              : "#CBD5E1"
            }

            Q.Loader {
                id: prefixLoader
                anchors.left: parent.left
                anchors.leftMargin: root.horizontalPadding
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.prefixIcon
            }
            Q.Loader {
                id: suffixLoader
                anchors.right: parent.right
                anchors.rightMargin: root.horizontalPadding
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.suffix
            }
        }

        CustomTextWidget {
            objectName: "formFieldError"
            width: parent.width
            visible: root.errorText !== ""
            label: root.errorText
            fontSize: 5
            fontWeight: 400
            color: AppThemes.colorScheme.error
            maxLines: 1
        }
    }
}
