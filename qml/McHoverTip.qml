import QtQuick
import QtQuick.Controls

// A tooltip over its parent item: shown while the pointer is over the parent, `when` holds and there is
// a text. Put it inside the item it explains; it covers the item and takes no clicks. A disabled item
// takes no hover, so the tip of a disabled control goes into a wrapper item around it.
Item {
    id: root
    objectName: "hoverTip"

    property string text
    property bool when: true
    // Milliseconds from the hover to the tip.
    property int delay: 0
    readonly property alias hovered: hover.hovered

    anchors.fill: parent

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && root.when && root.text !== ""
    ToolTip.text: root.text
    ToolTip.delay: root.delay
}
