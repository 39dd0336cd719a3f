import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Shown while the application shuts down; the user cannot close it.
Dialog {
    id: root

    modal: true
    Overlay.modal: McDialogVeil {}
    anchors.centerIn: parent
    closePolicy: Popup.NoAutoClose
    title: "Vornia"

    header: McDialogHeader {
        text: root.title
    }

    background: Rectangle {
        color: Material.dialogColor
        radius: McTheme.dialogRadius
    }

    contentItem: Column {
        spacing: 12
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 35
            height: 35
            running: root.visible
        }
        McLabel {
            objectName: "closingText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Closing application, please wait..."
        }
    }
}
