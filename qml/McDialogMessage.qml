import QtQuick
import QtQuick.Controls

// The message of a generic dialog: as wide as its text, but wrapped at maxWidth.
Item {
    id: root

    property alias text: message.text
    property alias textFormat: message.textFormat
    property alias horizontalAlignment: message.horizontalAlignment
    property alias font: message.font
    property alias color: message.color
    property real maxWidth: 640
    readonly property alias label: message

    implicitWidth: Math.min(Math.ceil(measure.implicitWidth) + 1, maxWidth)
    implicitHeight: message.implicitHeight

    // Measures the text on one line per paragraph, to know when wrapping is needed.
    Text {
        id: measure
        visible: false
        text: message.text
        textFormat: message.textFormat
        font: message.font
    }

    Label {
        id: message
        width: root.width
        wrapMode: Text.Wrap
        color: "white"
        onLinkActivated: link => Qt.openUrlExternally(link)

        HoverHandler {
            cursorShape: message.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
}
