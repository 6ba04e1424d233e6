pragma Singleton
import QtQuick

// The named colours of the client.
QtObject {
    readonly property color primaryColor: "#762D51"
    readonly property color secondaryColor: "#191552"
    readonly property color greyE7: "#E7E7E7"
    readonly property color grey33: "#2F3133"
    readonly property color greyB2: "#A9AEB2"
    readonly property color greyA5: "#A5A5A5"
}
