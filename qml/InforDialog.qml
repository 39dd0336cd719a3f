import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The window's information message, in rich text.
Dialog {
    id: root

    property string message

    function openWithMessage(title, msg) {
        root.title = title
        root.message = msg
        open()
    }

    modal: true
    Overlay.modal: McDialogVeil {}
    anchors.centerIn: parent
    title: "Information"
    standardButtons: Dialog.Ok

    header: McDialogHeader {
        text: root.title
    }

    background: Rectangle {
        color: Material.dialogColor
        radius: McTheme.dialogRadius
    }

    contentItem: McDialogMessage {
        objectName: "dialogMessage"
        text: root.message
        textFormat: Text.RichText
        font.pointSize: McTheme.fontSizeMedium
        maxWidth: root.parent ? root.parent.width / 2 : 640
    }
}
