import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Lumeno
import Lumeno.Core

// The home page: the courses banner, then the cards to the teachers, the news and the
// contact sheet. It fetches nothing itself.
Item {
    id: page

    readonly property string language: Translations.language
    readonly property real inset: UIConstants.horizontalPaddingValue

    function openAllCourses() { Navigator.push("qrc:/Lumeno/DesktopAllCoursesScreen.qml") }
    // Registers the teachers' controller (once) and opens their screen.
    function openInstructors() { CatalogueShell.openInstructors() }
    // Registers the blog's controller (once) and opens the article list.
    function openBlogs() { BlogShell.openBlogs() }
    function openContactUs() { return ViewHelpers.baseBottomSheet(contactUsSheet, page) }

    Flickable {
        id: scroller
        objectName: "homeScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.height + Sizes.h(40)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Column {
            id: body
            x: page.inset
            y: Sizes.h(20)
            width: scroller.width - 2 * page.inset
            spacing: Sizes.h(24)

            // The courses banner.
            Rectangle {
                id: banner
                objectName: "coursesBanner"
                width: parent.width
                height: Math.max(Sizes.h(190), bannerText.implicitHeight + Sizes.h(40))
                radius: Sizes.r(18)
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: Translations.rightToLeft ? "#8E3A63" : AppLightColors.primaryColor }
                    GradientStop { position: 1.0; color: Translations.rightToLeft ? AppLightColors.primaryColor : "#8E3A63" }
                }
                clip: true

                // Soft rings behind the picture.
                Rectangle {
                    anchors.horizontalCenter: bannerPicture.horizontalCenter
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.height * 1.5
                    height: width
                    radius: width / 2
                    color: "#14FFFFFF"
                }
                Rectangle {
                    anchors.horizontalCenter: bannerPicture.horizontalCenter
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.height * 1.05
                    height: width
                    radius: width / 2
                    color: "#14FFFFFF"
                }

                Column {
                    id: bannerText
                    anchors.left: parent.left
                    anchors.leftMargin: Sizes.w(16)
                    anchors.verticalCenter: parent.verticalCenter
                    // Beside the picture on either side: mirroring moves the picture to the left.
                    width: Math.max(0, parent.width - bannerPicture.width - Sizes.w(10) - Sizes.w(16) - Sizes.w(24))
                    spacing: Sizes.h(14)

                    // Both at the column's start: the right in Arabic (a column itself does not mirror).
                    CustomTextWidget {
                        objectName: "bannerTitle"
                        anchors.left: parent.left
                        width: Math.min(implicitWidth, parent.width)
                        label: "الدورات"
                        fontSize: 11
                        fontWeight: Font.Bold
                        color: "white"
                        Accessible.role: Accessible.Heading
                    }
                    CustomButton {
                        id: continueButton
                        objectName: "continueButton"
                        anchors.left: parent.left
                        height: Sizes.h(48)
                        width: Math.min(parent.width, Math.max(Sizes.w(50), implicitContentWidth + leftPadding + rightPadding))
                        radius: 10
                        leftPadding: Sizes.w(10)
                        rightPadding: Sizes.w(10)
                        backgroundColor: "white"
                        label: "متابعة"
                        labelFontSize: 5.6
                        labelWeight: Font.Bold
                        labelColor: AppLightColors.primaryColor
                        pressAction: () => page.openAllCourses()
                    }
                }

                Image {
                    id: bannerPicture
                    objectName: "bannerPicture"
                    anchors.right: parent.right
                    anchors.rightMargin: Sizes.w(10)
                    anchors.verticalCenter: parent.verticalCenter
                    height: parent.height - Sizes.h(16)
                    width: Math.min(height * 1.4, parent.width * 0.48)
                    source: "qrc:/assets/images/desktop_learning.png"
                    sourceSize.width: 1120
                    fillMode: Image.PreserveAspectFit
                    mirror: Translations.rightToLeft
                    smooth: true
                    mipmap: true
                    Accessible.ignored: true
                }
            }

            // The three cards, wrapping onto more rows in a narrow window.
            Item {
                width: parent.width
                height: cards.height
                Flow {
                    id: cards
                    objectName: "homeCards"
                    readonly property real cardWidth: Sizes.r(160)
                    readonly property real rowWidth: 3 * cardWidth + 2 * spacing
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, rowWidth)
                    spacing: Sizes.w(12)

                    Repeater {
                        id: cardsRepeater
                        model: [
                            { name: "teachersCard", picture: "assets/images/teachers.jpg", caption: "معلمونا" },
                            { name: "blogsCard", picture: "assets/images/blogs.jpg", caption: "الاخبار" },
                            { name: "contactUsCard", picture: "assets/images/contact_us.jpg", caption: "اتصل بنا" }
                        ]
                        // Qt 6.4's lint cannot see the file's ids from inside a component.
                        // qmllint disable unqualified
                        delegate: HomeIconCard {
                            required property var modelData
                            required property int index
                            objectName: modelData.name
                            imagePath: modelData.picture
                            label: modelData.caption
                            size: 80
                            width: Math.max(implicitWidth, cards.cardWidth)
                            onTap: {
                                if (index === 0)
                                    page.openInstructors()
                                else if (index === 1)
                                    page.openBlogs()
                                else
                                    page.openContactUs()
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }

    // The contact sheet: the support phone number and e-mail address of the configuration.
    Component {
        id: contactUsSheet

        Flickable {
            id: sheetScroller
            objectName: "contactUsSheet"
            property var sheet
            readonly property string sheetTitle: qsTr("اتصل بنا")
            readonly property real inset: UIConstants.sheetPaddingValue
            implicitHeight: sheetBody.height + Sizes.h(24)
            contentWidth: width
            contentHeight: implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {
                policy: sheetScroller.contentHeight > sheetScroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            Column {
                id: sheetBody
                x: sheetScroller.inset
                y: Sizes.h(12)
                width: sheetScroller.width - 2 * sheetScroller.inset
                spacing: Sizes.h(12)

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Sizes.w(24)
                    height: Math.max(4, Sizes.h(5))
                    radius: height / 2
                    color: "#D6D6D6"
                }
                CustomTextWidget {
                    width: parent.width
                    label: "تواصل معنا"
                    fontSize: 8
                    fontWeight: Font.Bold
                    color: AppLightColors.primaryColor
                    textAlign: Text.AlignHCenter
                    Accessible.role: Accessible.Heading
                }
                CustomTextWidget {
                    width: parent.width
                    label: "نحن هنا لمساعدتك في أي وقت!"
                    fontSize: 5.6
                    fontWeight: Font.Normal
                    color: "#4A4A4A"
                    textAlign: Text.AlignHCenter
                    maxLines: 2
                }
                Rectangle {
                    objectName: "contactCard"
                    width: parent.width
                    height: contactRows.height + Sizes.h(16)
                    radius: Sizes.r(14)
                    color: "#F4F4F6"

                    Column {
                        id: contactRows
                        x: Sizes.w(10)
                        y: Sizes.h(8)
                        width: parent.width - 2 * x

                        ContactRow {
                            objectName: "supportPhone"
                            width: parent.width
                            icon: "qrc:/assets/svgs/home/phone.svg"
                            title: "رقم الهاتف"
                            value: AppConfig.supportPhone
                        }
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: "#E1E1E1"
                        }
                        ContactRow {
                            objectName: "supportEmail"
                            width: parent.width
                            icon: "qrc:/assets/svgs/home/email.svg"
                            title: "البريد الإلكتروني للدعم"
                            value: AppConfig.supportEmail
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: Sizes.h(4)
                }
                CustomButton {
                    objectName: "contactUsClose"
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: Sizes.h(48)
                    width: Math.min(parent.width, Math.max(Sizes.w(90), implicitContentWidth + leftPadding + rightPadding))
                    radius: 10
                    label: "إغلاق"
                    labelFontSize: 5.6
                    labelWeight: Font.Bold
                    labelColor: "white"
                    pressAction: () => sheetScroller.sheet ? sheetScroller.sheet.close() : Navigator.back()
                }
            }
        }
    }

    component ContactRow: Item {
        id: row
        property string icon
        property string title
        property string value
        implicitHeight: Math.max(badge.height, texts.implicitHeight) + Sizes.h(16)
        height: implicitHeight

        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr(row.title) + ": " + row.value

        Rectangle {
            id: badge
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: Sizes.r(44)
            height: width
            radius: width / 2
            color: "#1F762D51"
            IconImage {
                anchors.centerIn: parent
                width: parent.width * 0.5
                height: width
                sourceSize.width: Math.ceil(width)
                sourceSize.height: Math.ceil(height)
                source: row.icon
                color: AppLightColors.primaryColor
            }
        }
        Column {
            id: texts
            anchors.left: badge.right
            anchors.leftMargin: Sizes.w(8)
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            CustomTextWidget {
                width: parent.width
                label: row.title
                fontSize: 5
                fontWeight: Font.Normal
                color: "#6B6B6B"
                Accessible.ignored: true
            }
            CustomTextWidget {
                width: parent.width
                label: row.value
                fontSize: 5.6
                fontWeight: Font.Bold
                color: AppLightColors.grey33
                // Numbers and addresses read left to right in both languages.
                horizontalAlignment: Translations.rightToLeft ? Text.AlignRight : Text.AlignLeft
                LayoutMirroring.enabled: false
                Accessible.ignored: true
            }
        }
    }
}
