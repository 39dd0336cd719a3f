import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Sign-in to the cloud account: counts down, lets the service open the browser, then waits for the
// outcome. Created on demand by the main window.
Dialog {
    id: root
    objectName: "authDialog"

    property int countdownTime: 2
    property int currentCountdownTime: 0
    property string message: ""
    property color messageColor: Material.foreground
    // "waiting" (Cancel), "error" (OK), "success" (OK and Account).
    property string phase: "waiting"

    function countdownText(seconds) {
        return "Opening browser for authentication in " + seconds + " seconds..."
    }

    function finish() {
        countdownTimer.stop()
        root.close()
    }

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.max(implicitWidth * 1.25, parent ? parent.width * 0.25 : 0)
    height: implicitHeight * 1.25

    background: Rectangle {
        color: Material.background
        radius: McTheme.dialogRadius
    }

    header: Item {
        height: 40
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 10
            text: "Authentication"
            font.pointSize: McTheme.fontSizeMedium
        }
    }

    contentItem: Column {
        spacing: 5
        BusyIndicator {
            objectName: "authBusy"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 25
            height: 25
            running: mcCloudService.isRunning
        }
        Label {
            objectName: "authMessage"
            // Its own width (not the dialog's, which follows the content): long texts wrap.
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, 560)
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: root.message
            color: root.messageColor
        }
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "authCancelButton"
            text: "Cancel"
            flat: false
            visible: root.phase === "waiting"
            onClicked: {
                countdownTimer.stop()
                mcCloudService.cancelAuth()
                root.close()
            }
        }
        Button {
            objectName: "authHelpButton"
            text: "Account"
            flat: false
            visible: root.phase === "success"
            onClicked: Qt.openUrlExternally(mcCloudService.accountUrl)
        }
        Button {
            objectName: "authOkButton"
            text: "OK"
            flat: false
            visible: root.phase !== "waiting"
            onClicked: root.finish()
        }
        Item {
            Layout.preferredWidth: 8
        }
    }

    onVisibleChanged: {
        if (!visible)
            return
        root.phase = "waiting"
        root.messageColor = Material.foreground
        root.currentCountdownTime = root.countdownTime
        root.message = countdownText(root.currentCountdownTime)
        countdownTimer.start()
        mcCloudService.startAuth(root.currentCountdownTime)
    }

    Timer {
        id: countdownTimer
        interval: 1000
        repeat: true
        onTriggered: {
            root.currentCountdownTime -= 1
            if (root.currentCountdownTime > 0) {
                root.message = root.countdownText(root.currentCountdownTime)
            } else {
                stop()
                root.message = "Waiting for authentication..."
            }
        }
    }

    Connections {
        target: mcCloudService
        function onAuthError(msg) {
            countdownTimer.stop()
            root.message = "Authentication error: " + msg
            root.messageColor = "red"
            root.phase = "error"
        }
        function onAuthCompleted() {
            if (!mcCloudService.isAuthorized)
                return
            countdownTimer.stop()
            root.message = "Authentication successful!"
            root.messageColor = "green"
            root.phase = "success"
        }
    }
}
