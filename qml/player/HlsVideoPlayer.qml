import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Lumeno.Core

// One lesson video: the HLS stream at streamUrl, fetched with the platform's Referer, in the
// player's picture with its desktop controls; over it the playback-speed and quality
// buttons (bottom right) and the download bandwidth and buffer read-outs (top right), all
// toggled by a click on the picture. The view owns its player: it stops and frees it when
// it goes away.
Item {
    id: root
    objectName: "HlsVideoPlayer"

    property string streamUrl: ""
    // Where the first stream opens, in seconds: above 0, a lesson that goes on where the
    // student left it, with a notice that offers to start over.
    property real startPosition: 0

    // View state.
    property real playbackSpeed: 1.0
    property bool showControls: true
    readonly property var downloadSpeedMbps: probe.downloadSpeedMbps
    property bool fullScreen: false

    readonly property alias player: video
    readonly property alias bandwidthProbe: probe
    readonly property alias quality: quality
    readonly property var speeds: [0.5, 1.0, 1.5, 2.0]

    // The picture is 16:9 of the width the layout grants.
    implicitWidth: 640
    implicitHeight: width * 9 / 16

    // The rate with at least one decimal: 1 reads "1.0", 1.25 "1.25".
    function rateText(rate) {
        const text = String(rate)
        return text.indexOf(".") < 0 ? rate.toFixed(1) : text
    }
    function timeText(seconds) {
        const total = Math.max(0, Math.floor(seconds || 0))
        const h = Math.floor(total / 3600), m = Math.floor(total % 3600 / 60), s = total % 60
        const two = n => (n < 10 ? "0" : "") + n
        return h > 0 ? h + ":" + two(m) + ":" + two(s) : m + ":" + two(s)
    }
    function chooseSpeed(rate) {
        playbackSpeed = rate
        video.setRate(rate)
    }
    // Does what a key of the player's means; false for an action it has no use for now.
    function handleAction(action) {
        switch (action) {
        case "pause":
            togglePause(); break
        case "back5":
            video.seekBy(-5); break
        case "forward5":
            video.seekBy(5); break
        case "back10":
            video.seekBy(-10); break
        case "forward10":
            video.seekBy(10); break
        case "volumeUp":
            video.volume = Math.min(100, video.volume + 5); break
        case "volumeDown":
            video.volume = Math.max(0, video.volume - 5); break
        case "fullScreen":
            toggleFullScreen(); break
        // The menus take the keyboard: arrows, Enter, Esc.
        case "speedMenu":
            showControls = true
            speedMenu.open(); break
        case "qualityMenu":
            if (!qualityButton.available)
                return false
            showControls = true
            qualityMenu.open(); break
        case "mute":
            video.muted = !video.muted; break
        case "subtitles":
            if (video.subtitleTracks <= 0)
                return false
            video.subtitlesVisible = !video.subtitlesVisible; break
        case "startOver":
            if (!resumeNotice.shown)
                return false
            startOver(); break
        case "leaveFullScreen":
            if (!fullScreen)
                return false
            exitFullScreen(); break
        default:
            return false
        }
        surface.pointerActive = true
        idleTimer.restart()
        return true
    }
    // The lesson from its beginning, instead of where it went on.
    function startOver() {
        resumeNotice.hide()
        video.seek(0)
    }
    function togglePause() {
        if (video.hasMedia)
            video.paused = !video.paused
    }
    function toggleFullScreen() {
        const window = root.Window.window
        if (!window)
            return
        if (!fullScreen) {
            surface.restoreVisibility = window.visibility
            surface.parent = window.contentItem
            fullScreen = true
            window.showFullScreen()
        } else {
            exitFullScreen()
        }
        surface.forceActiveFocus()
    }
    function exitFullScreen() {
        if (!fullScreen)
            return
        fullScreen = false
        surface.parent = root
        // Back under the screen, the picture keeps the keyboard (a reparented item loses it).
        surface.forceActiveFocus()
        const window = root.Window.window
        if (window && surface.restoreVisibility === Window.Maximized)
            window.showMaximized()
        else if (window)
            window.showNormal()
    }

    // Opens the stream when the view is first shown and again for every other address.
    property bool _shown: false
    property string _openedUrl: ""
    property bool _resumed: false
    property real _resumedAt: 0
    function _openStream() {
        if (!_shown || streamUrl === _openedUrl)
            return
        _openedUrl = streamUrl
        const headers = { "Referer": AppConfig.webOrigin }
        video.maxBitrate = quality.openingBitrate()
        // Only the first address goes on from startPosition.
        const start = _resumed ? 0 : startPosition
        _resumed = true
        _resumedAt = start
        video.open(streamUrl, headers, start)
        if (streamUrl !== "")
            quality.streamOpened()
    }
    onStreamUrlChanged: _openStream()
    Component.onCompleted: {
        _shown = true
        _openStream()
        probe.start()
    }
    Component.onDestruction: exitFullScreen()

    // The application going to the background pauses the video; coming back does not resume it.
    Connections {
        target: Qt.application
        function onStateChanged() {
            const state = Qt.application.state // qmllint disable type
            if (state === Qt.ApplicationHidden || state === Qt.ApplicationSuspended)
                video.paused = true
        }
    }
    Connections {
        target: root.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Minimized || visibility === Window.Hidden)
                video.paused = true
        }
    }

    // The read-out's figure, read off the lesson's own downloads while it plays.
    BandwidthProbe {
        id: probe
        player: video
    }
    StreamQuality {
        id: quality
        player: video
        // Auto moves up on a figure that has stopped climbing with the lesson's first seconds.
        bandwidthMbps: probe.settled ? probe.downloadSpeedMbps : undefined
    }
    // "720p"; with Auto, "Auto · 720p".
    function qualityText() {
        const height = quality.playingHeight > 0 ? quality.playingHeight + "p" : ""
        if (!quality.automatic)
            return height
        return height === "" ? qsTr("videoQualityAuto") : qsTr("videoQualityAuto") + " · " + height
    }

    Rectangle {
        id: surface
        objectName: "playerSurface"
        property int restoreVisibility: Window.Windowed
        anchors.fill: parent
        z: root.fullScreen ? 1000 : 0
        color: "black"
        focus: true
        activeFocusOnTab: true
        // The player keeps its own left-to-right layout in both languages.
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        Accessible.role: Accessible.Pane
        Accessible.name: qsTr("videoPlayer")

        readonly property real unit: Math.max(10, Math.min(18, height / 26))
        property bool pointerActive: true

        // The keys come from the key table, which the keyboard sheet lists. They are not
        // mirrored in Arabic: Right goes forward, as the seek bar runs left to right.
        Keys.onPressed: event => {
            let action = KeyBindings.action("playerFocus", event.key, event.modifiers)
            if (action === "")
                action = KeyBindings.action("player", event.key, event.modifiers)
            if (root.handleAction(action))
                event.accepted = true
        }

        // Shown while the player has the keyboard.
        Rectangle {
            objectName: "playerFocusRing"
            anchors.fill: parent
            z: 10
            color: "transparent"
            border.width: 3
            border.color: AppThemes.colorScheme.secondary
            visible: surface.activeFocus && !root.fullScreen
        }

        KeyContext {
            name: "player"
        }
        KeyContext {
            name: "playerFocus"
        }

        MpvVideoItem {
            id: video
            objectName: "videoOutput"
            anchors.fill: parent
        }

        MouseArea {
            id: pictureArea
            objectName: "pictureArea"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                root.showControls = !root.showControls
                surface.forceActiveFocus()
            }
            // A double-click is full screen, as in desktop players: the controls stay as they
            // were before its first click, which toggled them.
            onDoubleClicked: {
                root.showControls = !root.showControls
                root.toggleFullScreen()
            }
            onPositionChanged: {
                surface.pointerActive = true
                idleTimer.restart()
            }
        }

        // The desktop controls hide after a few idle seconds while the video plays.
        Timer {
            id: idleTimer
            interval: 3000
            running: true
            onTriggered: surface.pointerActive = false
        }

        // The spinner appears only when loading takes a while: its animation redraws the
        // whole scene every frame, which a quick start does not need.
        Timer {
            id: busyDelay
            interval: 600
            running: video.loading
        }
        BusyIndicator {
            objectName: "loadingIndicator"
            anchors.centerIn: parent
            running: video.loading && !busyDelay.running
            visible: running
        }

        Text {
            objectName: "playerError"
            anchors.centerIn: parent
            width: parent.width * 0.8
            visible: video.errorString !== "" && !video.loading
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "white"
            font.family: AppThemes.fontFamily
            font.pixelSize: surface.unit
            text: qsTr("videoCannotPlay")
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        // Bottom left, above the controls: where a lesson went on, and the way back to its start.
        ResumeNotice {
            id: resumeNotice
            anchors.left: parent.left
            anchors.bottom: controlBar.top
            anchors.margins: surface.unit
            unit: surface.unit
            timeText: root.timeText(root._resumedAt)
            onStartOverRequested: root.startOver()
            Connections {
                target: video
                // Once the picture is up at the kept position.
                function onFrameShownChanged() {
                    if (video.frameShown && root._resumedAt > 0 && !resumeNotice.offered) {
                        resumeNotice.offered = true
                        resumeNotice.show()
                    }
                }
            }
            property bool offered: false
        }

        // Top right: the bandwidth read-out.
        Rectangle {
            id: readout
            objectName: "bandwidthReadout"
            visible: root.showControls
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: surface.unit
            width: readoutText.implicitWidth + surface.unit * 1.4
            height: readoutText.implicitHeight + surface.unit * 0.6
            radius: surface.unit * 0.5
            color: "#b3000000"
            Text {
                id: readoutText
                objectName: "bandwidthText"
                anchors.centerIn: parent
                color: "white"
                font.family: AppThemes.fontFamily
                font.pixelSize: surface.unit
                text: probe.downloadSpeedMbps === undefined ? qsTr("Checking...")
                                                            : probe.format(probe.downloadSpeedMbps)
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("videoDownloadSpeed") + ": " + readoutText.text
        }
        // Beside it: the seconds of video buffered ahead.
        Rectangle {
            objectName: "bufferReadout"
            visible: root.showControls && video.hasMedia
            anchors.top: parent.top
            anchors.right: readout.left
            anchors.topMargin: surface.unit
            anchors.rightMargin: surface.unit * 0.5
            width: bufferText.implicitWidth + surface.unit * 1.4
            height: bufferText.implicitHeight + surface.unit * 0.6
            radius: surface.unit * 0.5
            color: "#b3000000"
            Text {
                id: bufferText
                objectName: "bufferText"
                anchors.centerIn: parent
                color: "white"
                font.family: AppThemes.fontFamily
                font.pixelSize: surface.unit
                text: qsTr("videoBuffered").arg(Math.floor(video.bufferedSeconds))
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: bufferText.text
        }

        // Bottom right, above the controls: the playback-speed button and its menu.
        Button {
            id: speedButton
            objectName: "speedButton"
            visible: root.showControls
            anchors.right: parent.right
            anchors.bottom: controlBar.visible ? controlBar.top : parent.bottom
            anchors.margins: surface.unit
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            text: root.rateText(root.playbackSpeed) + "x"
            padding: surface.unit * 0.5
            leftPadding: surface.unit * 0.7
            rightPadding: surface.unit * 0.7
            ThemedToolTip {
                text: qsTr("Playback speed")
                shown: speedButton.hovered && !speedMenu.opened
                fontSize: surface.unit * 0.85
            }
            Accessible.name: qsTr("Playback speed") + " " + text
            Accessible.onPressAction: clicked()
            background: Rectangle {
                radius: surface.unit * 0.5
                color: speedButton.hovered ? "#d9000000" : "#b3000000"
            }
            contentItem: Row {
                spacing: surface.unit * 0.4
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/assets/svgs/player/speed_white.svg"
                    sourceSize.width: surface.unit * 1.3
                    sourceSize.height: surface.unit * 1.3
                }
                Text {
                    objectName: "speedButtonText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: speedButton.text
                    color: "white"
                    font.family: AppThemes.fontFamily
                    font.pixelSize: surface.unit
                }
            }
            onClicked: speedMenu.opened ? speedMenu.close() : speedMenu.open()

            ThemedMenu {
                id: speedMenu
                objectName: "speedMenu"
                fontSize: surface.unit
                // The player's keys work again once it closes.
                onClosed: surface.forceActiveFocus()
                y: -height - 4
                x: speedButton.width - width
                Repeater {
                    model: root.speeds
                    // Qt 6.4's lint cannot see the file's ids from inside a component.
                    // qmllint disable unqualified
                    ThemedMenuItem {
                        required property real modelData
                        current: modelData === root.playbackSpeed
                        fontSize: surface.unit
                        objectName: "speedOption_" + root.rateText(modelData)
                        text: root.rateText(modelData) + "x"
                        onTriggered: root.chooseSpeed(modelData)
                    }
                    // qmllint enable unqualified
                }
            }
        }

        // Left of it: the quality button and its menu, for a stream with variants.
        Button {
            id: qualityButton
            objectName: "qualityButton"
            readonly property bool available: quality.heights.length > 1
            visible: root.showControls && available
            anchors.right: speedButton.left
            anchors.bottom: speedButton.bottom
            anchors.rightMargin: surface.unit * 0.5
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            text: root.qualityText()
            padding: surface.unit * 0.5
            leftPadding: surface.unit * 0.7
            rightPadding: surface.unit * 0.7
            ThemedToolTip {
                text: qsTr("videoQuality")
                shown: qualityButton.hovered && !qualityMenu.opened
                fontSize: surface.unit * 0.85
            }
            Accessible.name: qsTr("videoQuality") + " " + text
            Accessible.onPressAction: clicked()
            background: Rectangle {
                radius: surface.unit * 0.5
                color: qualityButton.hovered ? "#d9000000" : "#b3000000"
            }
            contentItem: Text {
                objectName: "qualityButtonText"
                text: qualityButton.text
                color: "white"
                font.family: AppThemes.fontFamily
                font.pixelSize: surface.unit
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: qualityMenu.opened ? qualityMenu.close() : qualityMenu.open()

            ThemedMenu {
                id: qualityMenu
                objectName: "qualityMenu"
                fontSize: surface.unit
                onClosed: surface.forceActiveFocus()
                y: -height - 4
                x: qualityButton.width - width
                // Auto first, then each variant, highest first.
                Repeater {
                    model: [0, ...quality.heights]
                    // Qt 6.4's lint cannot see the file's ids from inside a component.
                    // qmllint disable unqualified
                    ThemedMenuItem {
                        required property int modelData
                        current: modelData === 0 ? quality.automatic
                                                 : !quality.automatic && modelData === quality.playingHeight
                        fontSize: surface.unit
                        objectName: modelData === 0 ? "qualityOption_auto" : "qualityOption_" + modelData
                        text: modelData === 0 ? qsTr("videoQualityAuto") : modelData + "p"
                        onTriggered: modelData === 0 ? quality.chooseAutomatic() : quality.choose(modelData)
                    }
                    // qmllint enable unqualified
                }
            }
        }

        // The standard desktop controls along the bottom edge.
        Rectangle {
            id: controlBar
            objectName: "controlBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: surface.unit * 3
            visible: surface.pointerActive || !video.playing || controlHover.hovered || seekBar.pressed
                     || volumeSlider.pressed
            gradient: Gradient {
                GradientStop { position: 0; color: "#00000000" }
                GradientStop { position: 1; color: "#aa000000" }
            }
            HoverHandler { id: controlHover }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: surface.unit * 0.5
                anchors.rightMargin: surface.unit * 0.5
                spacing: surface.unit * 0.5

                PlayerIconButton {
                    objectName: "playPauseButton"
                    iconName: video.playing ? "pause" : "play_arrow"
                    accessibleName: video.playing ? qsTr("videoPause") : qsTr("videoPlay")
                    size: surface.unit * 2.2
                    onClicked: root.togglePause()
                }
                Text {
                    objectName: "timeText"
                    color: "white"
                    font.family: AppThemes.fontFamily
                    font.pixelSize: surface.unit * 0.9
                    text: root.timeText(video.position) + " / " + root.timeText(video.duration)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                PlayerSlider {
                    id: seekBar
                    unit: surface.unit
                    objectName: "seekBar"
                    Layout.fillWidth: true
                    from: 0
                    to: Math.max(video.duration, 0.001)
                    enabled: video.hasMedia && video.duration > 0
                    focusPolicy: Qt.NoFocus
                    live: false
                    Binding on value { value: video.position; when: !seekBar.pressed }
                    // Seeks where the bar is let go. Not on moved(): with live off, a click
                    // without a drag emits none, and a drag's last one carries the value from
                    // before it, so a click at the start, or a drag back to it, went nowhere.
                    onPressedChanged: {
                        if (!pressed)
                            video.seek(valueAt(position))
                    }
                    Accessible.name: qsTr("videoSeek")
                }
                PlayerIconButton {
                    objectName: "muteButton"
                    iconName: video.muted || video.volume === 0 ? "volume_off" : "volume_up"
                    accessibleName: video.muted ? qsTr("videoUnmute") : qsTr("videoMute")
                    size: surface.unit * 2.2
                    onClicked: video.muted = !video.muted
                }
                PlayerSlider {
                    id: volumeSlider
                    unit: surface.unit
                    objectName: "volumeSlider"
                    Layout.preferredWidth: surface.unit * 6
                    from: 0
                    to: 100
                    focusPolicy: Qt.NoFocus
                    Binding on value { value: video.volume; when: !volumeSlider.pressed }
                    onMoved: video.volume = value
                    Accessible.name: qsTr("videoVolume")
                }
                PlayerIconButton {
                    objectName: "subtitlesButton"
                    visible: video.subtitleTracks > 0
                    iconName: "subtitles"
                    checked: video.subtitlesVisible
                    accessibleName: qsTr("videoSubtitles")
                    size: surface.unit * 2.2
                    onClicked: video.subtitlesVisible = !video.subtitlesVisible
                }
                PlayerIconButton {
                    objectName: "fullScreenButton"
                    iconName: root.fullScreen ? "fullscreen_exit" : "fullscreen"
                    accessibleName: root.fullScreen ? qsTr("videoExitFullScreen") : qsTr("videoFullScreen")
                    size: surface.unit * 2.2
                    onClicked: root.toggleFullScreen()
                }
            }
        }
    }
}
