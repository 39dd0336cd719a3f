import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An editable number box: the number is centred and the "+" and "-" squares appear at the right
// edge only while the pointer is over the box. Return or Tab ends the editing and drops the focus, so
// that shortcuts of the surrounding view work again.
SpinBox {
    id: control

    property real fontSize: -1

    editable: true
    font.pointSize: fontSize > 0 ? fontSize : McTheme.fontSize
    leftPadding: 4
    rightPadding: 4 + height / 2

    contentItem: TextInput {
        z: 2
        text: control.displayText
        font: control.font
        color: control.enabled ? Material.foreground : Material.hintTextColor
        selectionColor: Material.accent
        selectedTextColor: Material.foreground
        horizontalAlignment: Qt.AlignHCenter
        verticalAlignment: Qt.AlignVCenter
        readOnly: !control.editable
        validator: control.validator
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        selectByMouse: true
        onEditingFinished: control.focus = false
    }

    up.indicator: Rectangle {
        x: control.width - width
        y: 0
        width: control.height / 2
        height: control.height / 2
        visible: control.hovered
        color: control.up.pressed ? McTheme.buttonPressed : McTheme.buttonHovered
        border.color: Qt.darker(Material.background, 1.2)
        Text {
            anchors.centerIn: parent
            text: "+"
            color: Material.foreground
            font.pointSize: control.font.pointSize
        }
    }

    down.indicator: Rectangle {
        x: control.width - width
        y: control.height / 2
        width: control.height / 2
        height: control.height / 2
        visible: control.hovered
        color: control.down.pressed ? McTheme.buttonPressed : McTheme.buttonHovered
        border.color: Qt.darker(Material.background, 1.2)
        Text {
            anchors.centerIn: parent
            text: "-"
            color: Material.foreground
            font.pointSize: control.font.pointSize
        }
    }
}
