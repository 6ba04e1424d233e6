pragma Singleton
import QtQuick
import Lumeno.Core

// Helpers that screens call as functions: shadows, asset addresses and the bottom sheet.
QtObject {
    // The bottom sheets open now, oldest first: what the toasts keep clear of. Each entry is
    // a BaseBottomSheet.
    property var openSheets: []

    function sheetOpened(sheet) {
        if (openSheets.indexOf(sheet) < 0)
            openSheets = [...openSheets, sheet]
    }
    function sheetClosed(sheet) {
        if (openSheets.indexOf(sheet) >= 0)
            openSheets = openSheets.filter(s => s !== sheet)
    }

    // One shadow of a box: its colour, blur radius and downward offset (none sideways).
    // Drawn by BoxShadow, which takes a list of them.
    function boxShadow(color, blurRadius, offsetY) {
        return { color: color, blurRadius: blurRadius, offsetX: 0, offsetY: offsetY, spreadRadius: 0 }
    }

    // A picture's decoding size for an item of this size, in whole pixels: set as one value,
    // so a change of both sides decodes the picture once, not once per side.
    function pictureSize(width, height) {
        return Qt.size(Math.ceil(width), Math.ceil(height))
    }

    // The application's logo for a picture `pixels` device pixels wide: the half-size copy
    // unless the screen needs more (a quarter of the decoding), the full-size file otherwise.
    function appLogo(pixels) {
        return pixels > 512 ? "qrc:/assets/images/app_logo.png" : "qrc:/assets/images/app_logo_512.png"
    }

    // A whole number in the digits of the language ("٤٠" in Arabic).
    function wholeNumber(value, language) {
        return Number(value).toLocaleString(Qt.locale(language), "f", 0)
    }
    // A share of 0 to 100 as the language writes it ("40 %", "٤٠٪").
    function percentText(percent, language) {
        return qsTr("percentValue").replace("%1", wholeNumber(percent, language))
    }

    // "assets/..." names the client's own files; anything else is taken as an address.
    function assetUrl(path) {
        if (path === undefined || path === null || path === "")
            return ""
        const text = String(path)
        return text.startsWith("assets/") ? "qrc:/" + text : text
    }

    // Opens `content` (a Component) in a modal sheet from the bottom of the window that
    // holds `host` (any item; the focused window when none is given). Returns a Promise
    // that resolves with the sheet's result when the sheet closes, however it closes. A
    // content item that declares `property var sheet` gets the sheet, and closes it with a
    // result by sheet.done(result). `properties` (optional) are set on the content item
    // before it gets the sheet.
    function baseBottomSheet(content, host, properties) {
        const parentItem = host ? host : ActiveWindow.contentItem()
        return new Promise((resolve, reject) => {
            if (!parentItem) {
                reject(new Error("No window to open the bottom sheet in"))
                return
            }
            const component = Qt.createComponent("BaseBottomSheet.qml")
            if (component.status !== Component.Ready) {
                reject(new Error(component.errorString()))
                return
            }
            const sheet = component.createObject(parentItem, {
                content: content, contentProperties: properties ? properties : ({}), destroyOnClose: true })
            sheet.finished.connect(result => resolve(result))
            sheet.open()
        })
    }
}
