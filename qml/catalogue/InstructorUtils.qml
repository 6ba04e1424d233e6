pragma Singleton
import QtQuick
import Lumeno.Core

// Opens a teacher's detail card over a screen.
QtObject {
    // Opens the card of `user` ({ fullName, bio, avatar }) over `host` (the screen behind,
    // which the card blurs). Returns a Promise that resolves when the card has closed.
    function showDesktopInstructorDialog(host, user) {
        return new Promise((resolve, reject) => {
            const parentItem = host ? host : ActiveWindow.contentItem()
            if (!parentItem) {
                reject(new Error("No window to open the instructor's card in"))
                return
            }
            const component = Qt.createComponent("InstructorDialog.qml")
            if (component.status !== Component.Ready) {
                reject(new Error(component.errorString()))
                return
            }
            const dialog = component.createObject(parentItem, { user: user, backdropSource: host })
            dialog.finished.connect(() => resolve())
            dialog.open()
        })
    }
}
