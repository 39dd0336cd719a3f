import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Asks one question. Callers connect to clicked(isYes) for their answer and disconnect again when the
// dialog closes, so that an answer never reaches an earlier caller.
Dialog {
    id: root

    property string question

    signal clicked(bool isYes)

    function askQuestion(msg) {
        root.question = msg
        open()
    }

    modal: true
    Overlay.modal: McDialogVeil {}
    anchors.centerIn: parent
    title: "Confirmation"

    header: McDialogHeader {
        text: root.title
    }

    background: Rectangle {
        color: Material.dialogColor
        radius: McTheme.dialogRadius
    }

    contentItem: McDialogMessage {
        objectName: "dialogMessage"
        text: root.question
        textFormat: Text.PlainText
        font.pointSize: McTheme.fontSizeMedium
        maxWidth: root.parent ? root.parent.width / 2 : 640
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 16
        Row {
            id: buttons
            anchors.centerIn: parent
            spacing: 12
            Button {
                objectName: "yesButton"
                text: "Ok"
                highlighted: true
                onClicked: root.accept()
            }
            Button {
                objectName: "noButton"
                text: "Cancel"
                onClicked: root.reject()
            }
        }
    }

    onAccepted: root.clicked(true)
    onRejected: root.clicked(false)
}
