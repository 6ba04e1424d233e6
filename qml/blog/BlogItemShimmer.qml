import QtQuick
import Lumeno.Core

// A placeholder card while the first page of articles loads: grey shapes where an article
// card has its picture, title, teaser and date row, with a lighter band sweeping across
// the whole card from left to right every 1500 ms.
Rectangle {
    id: card

    readonly property real inset: Sizes.r(12)
    readonly property real barHeight: Sizes.h(12)
    // The bars' lengths are shares of the window's width, kept inside the card.
    function bar(share) { return Math.min(Sizes.fw(share), width - 2 * inset) }
    // Short shapes start at the start of the line (the right in Arabic).
    function start(shapeWidth) { return Translations.rightToLeft ? shapes.width - shapeWidth : 0 }

    implicitHeight: shapes.height + 2 * inset
    radius: Sizes.r(15)
    color: "white"
    border.width: 1
    border.color: AppLightColors.greyE7
    clip: true
    Accessible.ignored: true

    Column {
        id: shapes
        x: card.inset
        y: card.inset
        width: card.width - 2 * card.inset
        spacing: Sizes.h(10)

        ShimmerUi { width: parent.width; height: Sizes.h(180); radius: Sizes.r(12) }
        ShimmerUi { x: card.start(width); width: card.bar(0.6); height: card.barHeight; radius: 6 }
        ShimmerUi { width: card.bar(1); height: card.barHeight; radius: 6 }
        ShimmerUi { width: card.bar(1); height: card.barHeight; radius: 6 }
        ShimmerUi { x: card.start(width); width: card.bar(0.3); height: card.barHeight; radius: 6 }
        Row {
            x: card.start(width)
            spacing: Sizes.w(8)
            ShimmerUi { width: Sizes.w(40); height: card.barHeight; radius: 6 }
            ShimmerUi { width: Sizes.w(40); height: card.barHeight; radius: 6 }
        }
    }

    // The sweeping band.
    Rectangle {
        id: band
        objectName: "shimmerBand"
        width: card.width * 0.4
        height: card.height
        x: -width
        opacity: 0.7
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "#00FFFFFF" }
            GradientStop { position: 0.5; color: "#FFFFFFFF" }
            GradientStop { position: 1.0; color: "#00FFFFFF" }
        }
        NumberAnimation on x {
            from: -band.width
            to: card.width
            duration: 1500
            loops: Animation.Infinite
            running: card.visible
        }
    }
}
