pragma Singleton
import QtQuick
import QtQuick as Q
import Lumeno.Core

// Opens a notification in the details sheet.
QtObject {
    // A holder that binds one notification into the sheet's content.
    readonly property Component holder: Component {
        QtObject {
            id: holder
            property var notification
            readonly property Component content: Component {
                // Loaded by address: a singleton refers to no other view of its module.
                Q.Loader {
                    property var sheet
                    readonly property var details: item
                    readonly property string sheetTitle: details ? details.sheetTitle : ""
                    Component.onCompleted: setSource("NotificationDetailsSheet.qml",
                                                     { notification: holder.notification }) // qmllint disable unqualified
                    onLoaded: item.sheet = sheet
                    onSheetChanged: if (item) item.sheet = sheet
                }
            }
        }
    }

    // `notification` carries title, message and createdAt (seconds) as a card shows them;
    // `host` is any item of the window. Resolves when the sheet has closed.
    function showDetailsSheet(notification, host) {
        const binding = holder.createObject(null, { notification: notification })
        return ViewHelpers.baseBottomSheet(binding.content, host).then(result => {
            binding.destroy()
            return result
        }, error => {
            binding.destroy()
            throw error
        })
    }
}
