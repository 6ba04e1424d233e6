import QtQuick
import Lumeno.Core

// A caption above a CustomFormField, whose parameters it passes through (its fill colour
// defaults to the theme's on-surface colour). The item's width is the field's width.
//     TextWithTextField { width: 320; label: "phone"; hintText: "7XXXXXXX"; digitsOnly: true }
Item {
    id: root

    property string label: ""                   // caption text or translation key
    property bool hideLabel: false

    property string hintText: ""
    property var controller: null
    property bool obscureText: false
    property int keyboardType: Qt.ImhNone
    property int textInputAction: Qt.EnterKeyDefault
    property real borderRadius: 10
    property real horizontalPadding: 10
    property real verticalPadding: Responsive.isTablet ? Sizes.h(20) : 0
    property var validator: null
    property bool filled: false
    property color fillColor: AppThemes.colorScheme.onSurface
    property Component suffix: null
    property Component prefixIcon: null
    property bool digitsOnly: false
    property var inputFormatters: null
    property bool validateOnEdit: false

    property alias text: formField.text
    readonly property alias formField: formField
    readonly property alias textField: formField.textField
    readonly property string errorText: formField.errorText
    readonly property bool invalid: formField.invalid

    signal changed(string value)
    signal fieldSubmitted(string value)

    function validate() { return formField.validate() }
    function focusField() { formField.focusField() }

    implicitWidth: formField.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        bottomPadding: Sizes.h(10)

        CustomTextWidget {
            objectName: "fieldCaption"
            visible: !root.hideLabel
            width: parent.width
            label: root.label
            textThemeStyle: TextThemeStyleEnum.labelSmall
            fontWeight: 500
            color: AppThemes.colorScheme.inverseSurface !== undefined
                   ? AppThemes.colorScheme.inverseSurface : AppThemes.colorScheme.onSurface
        }
        Item {
            visible: !root.hideLabel
            width: 1
            height: Sizes.h(5)
        }
        CustomFormField {
            id: formField
            width: parent.width
            enabled: root.enabled
            accessibleName: root.hideLabel ? "" : root.label
            hintText: root.hintText
            controller: root.controller
            obscureText: root.obscureText
            keyboardType: root.keyboardType
            textInputAction: root.textInputAction
            borderRadius: root.borderRadius
            horizontalPadding: root.horizontalPadding
            verticalPadding: root.verticalPadding
            validator: root.validator
            filled: root.filled
            fillColor: root.fillColor
            suffix: root.suffix
            prefixIcon: root.prefixIcon
            digitsOnly: root.digitsOnly
            inputFormatters: root.inputFormatters
            validateOnEdit: root.validateOnEdit
            onChanged: (value) => root.changed(value)
            onFieldSubmitted: (value) => root.fieldSubmitted(value)
        }
    }
}
