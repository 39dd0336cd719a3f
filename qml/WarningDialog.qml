import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The window's warning: a large title and message and one OK button.
Dialog {
    id: root

    property string message

    function openWithMessage(msg) {
        root.message = msg
        open()
    }

    modal: true
    Overlay.modal: McDialogVeil {}
    anchors.centerIn: parent
    standardButtons: Dialog.Ok

    background: Rectangle {
        color: Material.dialogColor
        radius: McTheme.dialogRadius
    }

    header: McDialogHeader {
        text: "Warning"
        fontSize: McTheme.fontSizeLarge
    }

    contentItem: McDialogMessage {
        objectName: "dialogMessage"
        text: root.message
        textFormat: Text.PlainText
        font.pointSize: McTheme.fontSizeLarge
        maxWidth: root.parent ? root.parent.width / 2 : 640
    }
}
