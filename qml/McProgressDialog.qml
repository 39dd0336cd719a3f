import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The one progress dialog of the window, shared by imports and the diagnosis export.
Popup {
    id: root

    readonly property alias progressBar: progressBar

    // Whether the dialog should be up: a stop() that comes while the enter transition still runs
    // must not leave it open.
    property bool wanted: false

    function start(title) {
        wanted = true
        open()
        progressBar.visible = true
        progressBar.progress = 1
    }

    function stop() {
        wanted = false
        close()
        progressBar.visible = false
        progressBar.progress = 1
    }

    function update(progress, msg) {
        progressBar.progress = progress
        progressBar.progressName = msg
    }

    onOpened: {
        if (!wanted)
            close()
    }

    modal: true
    Overlay.modal: McDialogVeil {}
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    closePolicy: Popup.NoAutoClose
    opacity: 0
    padding: 10

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 200
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: 1000
        }
    }

    background: Rectangle {
        color: Material.background
        radius: McTheme.barRadius
    }

    contentItem: McProgressBar {
        id: progressBar
    }
}
