import QtQuick
import QtQuick.Controls.Material

// A ring around its parent that draws the eye to it: it breathes while pulseRunning.
Rectangle {
    id: pulse

    property bool pulseRunning: false
    property int pulseLoopCount: Animation.Infinite

    anchors.fill: parent
    anchors.margins: -1
    color: "transparent"
    border.width: 2
    border.color: Material.accent
    radius: parent ? parent.height / 2 : 0
    visible: pulseRunning
    scale: 1

    NumberAnimation on scale {
        id: scaleAnimation
        from: 0.7
        to: 1
        duration: 800
        easing.type: Easing.InOutQuad
        loops: pulse.pulseLoopCount
        running: pulse.pulseRunning
        onStopped: pulse.scale = 1
    }
}
