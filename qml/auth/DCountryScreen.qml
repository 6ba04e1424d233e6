import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno
import Lumeno.Core

// The country screen: a search over the countries' names, the list with the ticked row,
// and the confirm button while a row is ticked.
Rectangle {
    id: page
    objectName: "DCountryScreen"

    property string routeName
    property var routeArgument

    readonly property string language: Translations.language
    readonly property real gutter: Sizes.w(12)

    color: AppThemes.lightTheme.scaffoldBackgroundColor

    DCountryScreenState {
        id: screenState
    }

    // The search takes the keyboard as the screen comes up.
    StackView.onActivated: search.focusField()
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
        title: "countryList"
        centerTitle: true
        backgroundColor: "transparent"
    }

    CustomFormField {
        id: search
        objectName: "countrySearch"
        anchors.top: appBar.bottom
        anchors.topMargin: Sizes.h(8)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: page.gutter
        anchors.rightMargin: page.gutter
        hintText: "searchByCountryName"
        onChanged: (value) => screenState.onSearchChanged(value)
        // Enter ticks the only country left (or the highlighted row), and confirms it when
        // it is ticked already.
        onFieldSubmitted: {
            const current = list.currentItem ? list.currentItem.modelData.isoCode : ""
            screenState.pick(current)
        }
        prefixIcon: Component {
            IconImage {
                width: Sizes.w(9)
                height: width
                sourceSize.width: Math.ceil(width)
                sourceSize.height: Math.ceil(height)
                source: "qrc:/assets/svgs/search.svg"
                color: "#DCDCDC"
            }
        }
    }

    ListView {
        id: list
        objectName: "countryList"
        anchors.top: search.bottom
        anchors.topMargin: Sizes.h(10)
        anchors.bottom: confirmBar.visible ? confirmBar.top : parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        spacing: Sizes.h(8)
        visible: count > 0
        model: screenState.filteredCountries
        activeFocusOnTab: true
        keyNavigationEnabled: true
        currentIndex: -1
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: qsTr("countryList")
        KeyContext {
            name: "countries"
        }

        // Qt 6.4's lint cannot see the file's ids from inside a component.
        // qmllint disable unqualified
        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            readonly property bool ticked: screenState.pendingIsoCode === modelData.isoCode
            readonly property string title: qsTr(page.language === "ar" ? modelData.arabicName : modelData.englishName)

            objectName: "countryRow_" + modelData.isoCode
            x: page.gutter
            width: list.width - 2 * page.gutter
            // Tall enough for both lines, which grow with the text at a large window.
            height: Math.max(Sizes.h(64), 56, rowTexts.implicitHeight + topPadding + bottomPadding)
            padding: Sizes.w(8)
            highlighted: ListView.isCurrentItem && list.activeFocus
            onClicked: screenState.tap(modelData.isoCode)
            Keys.onPressed: (event) => {
                event.accepted = KeyBindings.action("countries", event.key, event.modifiers) === "choose"
                if (event.accepted)
                    screenState.tap(modelData.isoCode)
            }

            Accessible.role: Accessible.ListItem
            Accessible.name: title + ", +" + modelData.dialCode
            Accessible.checkable: true
            Accessible.checked: ticked
            Accessible.onPressAction: screenState.tap(modelData.isoCode)

            HoverHandler { cursorShape: Qt.PointingHandCursor }

            background: Item {
                BoxShadow {
                    anchors.fill: parent
                    radius: Sizes.r(8)
                    shadows: [ViewHelpers.boxShadow(Qt.rgba(0, 0, 0, 0.14), 6, 2)]
                }
                Rectangle {
                    anchors.fill: parent
                    radius: Sizes.r(8)
                    color: row.down ? "#F2F2F2" : row.hovered || row.highlighted ? "#FAFAFA" : "white"
                    border.width: row.highlighted ? 2 : 0
                    border.color: AppThemes.colorScheme.secondary
                }
            }

            contentItem: Item { // qmllint disable deferred-property-id
                CountryFlag {
                    id: rowFlag
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    isoCode: row.modelData.isoCode
                    opensCountryScreen: false
                    enabled: false
                    Accessible.ignored: true
                }
                Column {
                    id: rowTexts
                    anchors.left: rowFlag.right
                    anchors.leftMargin: Sizes.w(8)
                    anchors.right: tick.left
                    anchors.rightMargin: Sizes.w(8)
                    anchors.verticalCenter: parent.verticalCenter
                    CustomTextWidget {
                        objectName: "countryTitle"
                        width: parent.width
                        label: row.title
                        isTranslated: false
                        fontSize: 6
                        fontWeight: 600
                        color: AppThemes.black87
                        Accessible.ignored: true
                    }
                    CustomTextWidget {
                        objectName: "countryDialCode"
                        width: parent.width
                        label: "+" + row.modelData.dialCode
                        isTranslated: false
                        fontSize: 5
                        color: "#868686"
                        Accessible.ignored: true
                    }
                }
                IconImage {
                    id: tick
                    objectName: "countryTick"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: Sizes.w(10)
                    height: width
                    sourceSize.width: Math.ceil(width)
                    sourceSize.height: Math.ceil(height)
                    source: "qrc:/assets/svgs/check_circle.svg"
                    color: AppThemes.colorScheme.primary
                    visible: row.ticked
                }
            }
        }
        // qmllint enable unqualified
    }

    Column {
        objectName: "noCountries"
        anchors.centerIn: list
        spacing: Sizes.h(8)
        visible: list.count === 0
        IconImage {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 60
            height: 60
            sourceSize.width: 60
            sourceSize.height: 60
            source: "qrc:/assets/svgs/search_off.svg"
            color: "#DCDCDC"
        }
        CustomTextWidget {
            anchors.horizontalCenter: parent.horizontalCenter
            label: "noMatchingCountriesFound"
            fontSize: 6
            color: "#868686"
        }
    }

    Item {
        id: confirmBar
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: visible ? confirmButton.height + 2 * Sizes.h(12) : 0
        visible: screenState.hasPendingCountry
        CustomButton {
            id: confirmButton
            objectName: "confirmCountry"
            anchors.centerIn: parent
            width: parent.width - 2 * page.gutter
            height: Math.max(Sizes.h(46), 44)
            label: "confirmSelection"
            labelFontSize: 6.5
            labelWeight: 600
            labelColor: "white"
            pressAction: () => screenState.confirm()
        }
    }
}
