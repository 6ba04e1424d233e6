import QtQuick
import Lumeno.Core

// A placeholder shape of a loading list: a box of the given size in grey 33 with rounded
// corners (15 unless `radius` says otherwise).
Rectangle {
    objectName: "shimmerShape"
    radius: 15
    color: AppLightColors.grey33
    Accessible.ignored: true
}
