import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Holds the place of a view that is not part of the window yet: its title, over an empty pane.
Rectangle {
    id: root

    property string title: ""

    color: Qt.darker(Material.background, 1.1)
    border.color: McTheme.paneBorder
    border.width: 1
    radius: McTheme.paneRadius
    clip: true

    McLabel {
        objectName: "paneTitle"
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.title
        font.bold: true
        opacity: 0.8
    }
}
