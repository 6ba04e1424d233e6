#pragma once

// The player demo's window: a button per lesson and the lesson player below them. Each
// lesson opens in a new player, as the course screen opens a new player per address.
// Initial properties: lessons (a list of {name, url}) and firstUrl.
inline constexpr char kPlayerDemoQml[] = R"(
import QtQuick
import QtQuick as Q
import QtQuick.Controls.Basic
import Lumeno
import Lumeno.Core

ApplicationWindow {
    id: window
    required property var lessons
    required property string firstUrl
    property string shownUrl: ""
    function openLesson(url) {
        if (url === shownUrl)
            return
        player.active = false
        shownUrl = url
        player.active = url !== ""
    }
    Component.onCompleted: openLesson(firstUrl)
    width: 1000
    height: 700
    visible: true
    title: "Lumeno player demo"
    color: "#1f2430"
    LayoutMirroring.enabled: Translations.rightToLeft
    LayoutMirroring.childrenInherit: true

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        Row {
            spacing: 8
            Repeater {
                model: window.lessons
                Button {
                    required property var modelData
                    required property int index
                    objectName: "lessonButton" + index
                    text: modelData.name
                    highlighted: window.shownUrl === modelData.url
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    onClicked: window.openLesson(modelData.url)
                }
            }
        }
        Q.Loader {
            id: player
            objectName: "demoPlayerLoader"
            active: false
            width: parent.width
            sourceComponent: HlsVideoPlayer {
                objectName: "demoPlayer"
                width: player.width
                streamUrl: window.shownUrl
            }
        }
    }
}
)";
