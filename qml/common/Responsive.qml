pragma Singleton
import QtQuick
import Lumeno.Core

// Layout classes of the window.
QtObject {
    // At least 600 logical pixels wide: every window of the client, given its minimum size.
    readonly property bool isTablet: ScreenUtil.windowWidth >= 600
}
