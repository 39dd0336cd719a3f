import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One line about the open project: processing mode, number of cameras and camera model, and the badge
// of the test service in cloud projects that talk to it.
Item {
    id: root
    objectName: "projectStatusBar"

    // The open project (null while none is open).
    property var project: null
    readonly property bool isCloudProject: !!root.project && !!root.project.isCloudMode
    readonly property bool isDevApi: typeof mcAppManager.getIsDevApi === "function" && mcAppManager.getIsDevApi()

    RowLayout {
        anchors.fill: parent
        spacing: 6

        Image {
            id: modeIcon
            objectName: "modeIcon"
            Layout.preferredWidth: root.height * 0.8
            Layout.preferredHeight: root.height * 0.8
            sourceSize.width: width
            sourceSize.height: height
            source: root.isCloudProject ? "qrc:/icons/icon_cloud.svg" : "qrc:/icons/icon_desktop.svg"
            McHoverTip {
                id: modeHover
                text: root.isCloudProject ? "Cloud" : "Local"
            }
        }
        McLabel {
            objectName: "cameraNumberLabel"
            text: (root.project && root.project.cameraNumber ? root.project.cameraNumber : 0) + " Cameras"
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.preferredHeight: root.height * 0.6
            color: Material.foreground
            opacity: 0.5
        }
        McLabelLong {
            objectName: "cameraModelLabel"
            Layout.fillWidth: true
            Layout.minimumWidth: 20
            horizontalAlignment: Text.AlignLeft
            text: root.project && root.project.cameraDisplayName ? root.project.cameraDisplayName : ""
        }
        Image {
            objectName: "testServiceBadge"
            visible: root.isDevApi && root.isCloudProject
            Layout.preferredHeight: root.height
            Layout.preferredWidth: implicitHeight > 0 ? root.height * implicitWidth / implicitHeight : root.height
            fillMode: Image.PreserveAspectFit
            source: "qrc:/icons/vornia_green_env.jpg"
        }
    }
}
