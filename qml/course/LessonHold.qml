import QtQuick

// Holds the playing lesson while `holding` is set (a PDF download and its dialogs): the
// video pauses where it is and plays on from there when the hold ends. A lesson that was
// paused stays paused, and one the student plays or pauses meanwhile is left as they chose.
QtObject {
    id: hold

    // The lesson's player (an MpvVideoItem), or null.
    property var video: null
    property bool holding: false
    // The hold paused the lesson and nothing has changed it since.
    property bool resumeWhenDone: false

    onHoldingChanged: {
        if (holding) {
            resumeWhenDone = video !== null && !video.paused
            if (resumeWhenDone)
                video.paused = true
        } else {
            if (resumeWhenDone && video !== null && video.paused)
                video.paused = false
            resumeWhenDone = false
        }
    }
    // A lesson chosen just before the download opens its player during the hold: it waits
    // too, and plays when the hold ends.
    onVideoChanged: {
        resumeWhenDone = holding && video !== null
        if (resumeWhenDone)
            video.paused = true
    }

    readonly property Connections _playedMeanwhile: Connections {
        target: hold.holding ? hold.video : null
        function onPausedChanged() {
            if (!hold.video.paused)
                hold.resumeWhenDone = false
        }
    }
}
