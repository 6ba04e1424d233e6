pragma Singleton
import QtQuick
import Lumeno.Core

// Design lengths (on a 375 x 812 canvas) converted to the window's size. A binding that
// calls these functions is evaluated again whenever the window is resized.
QtObject {
    readonly property real windowWidth: ScreenUtil.windowWidth
    readonly property real windowHeight: ScreenUtil.windowHeight

    // Horizontal lengths.
    function w(length) { return length * ScreenUtil.scaleWidth }
    // Vertical lengths; the height never counts below 700.
    function h(length) { return length * ScreenUtil.scaleHeight }
    // Radii and square sizes.
    function r(length) { return length * ScreenUtil.scaleRadius }
    // Font sizes.
    function sp(length) { return length * ScreenUtil.scaleText }
    // Fractions of the window.
    function fw(fraction) { return fraction * ScreenUtil.windowWidth }
    function fh(fraction) { return fraction * ScreenUtil.windowHeight }
}
