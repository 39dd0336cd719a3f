import QtQuick
import QtQuick.Controls

// A flat icon button: only a hover or press shows its square.
RoundButton {
    id: control

    padding: 4
    icon.width: Math.max(0, width - 2 * padding)
    icon.height: Math.max(0, height - 2 * padding)
    font.pointSize: McTheme.fontSize

    background: Rectangle {
        implicitWidth: 30
        implicitHeight: 30
        radius: 2
        color: control.hovered || control.pressed ? McTheme.buttonHovered : "transparent"
    }
}
