import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The cloud account at a glance: busy while signing in, else the account button and the user's name.
Item {
    id: root
    objectName: "authStatusBar"

    readonly property bool running: mcCloudService.isRunning
    readonly property bool signedIn: mcCloudService.isAuthorized

    implicitHeight: 30

    BusyIndicator {
        anchors.left: parent.left
        anchors.leftMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        width: 25
        height: 25
        visible: root.running
        running: root.running
        McHoverTip {
            id: busyHover
            text: "Authenticating..."
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 5
        visible: !root.running

        McRoundIconButton {
            objectName: "accountButton"
            Layout.preferredWidth: row.height
            Layout.preferredHeight: row.height
            icon.source: "qrc:/icons/icon_account.svg"
            icon.color: root.signedIn ? "green" : "red"
            McHoverTip {
                text: root.signedIn ? "Account connected. Click to open your account on browser"
                                            : mcCloudService.errorMsg
            }
            onClicked: {
                if (root.signedIn)
                    Qt.openUrlExternally(mcCloudService.accountUrl)
            }
        }
        McLabelLong {
            objectName: "userNameLabel"
            Layout.minimumWidth: row.width * 0.35
            Layout.maximumWidth: row.width * 0.8
            text: mcCloudService.userName
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
