import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The video gallery over the upload view; the upload view takes room only while uploads run.
Item {
    id: root
    objectName: "projectVideosMainView"

    property bool showUploads: false
    // What fills the upload area (the uploads list joins with the cloud uploads).
    property alias uploadsContent: uploadsArea.data
    readonly property alias gallery: gallery
    readonly property alias uploadsArea: uploadsArea

    function checkUploadsVisible() {
        root.showUploads = mcVideosUploader.numActiveUploads > 0
    }

    Component.onCompleted: checkUploadsVisible()

    Connections {
        target: mcVideosUploader
        function onNumActiveUploadsChanged() {
            root.checkUploadsVisible()
        }
    }
    Connections {
        target: typeof mcAppManager !== "undefined" ? mcAppManager : null
        ignoreUnknownSignals: true
        function onProjectOpened() {
            root.checkUploadsVisible()
        }
    }

    ProjectVideosView {
        id: gallery
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: uploadsArea.top
    }

    Item {
        id: uploadsArea
        objectName: "uploadsArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.showUploads ? root.height * 0.4 : 0
        visible: height > 0
        clip: true
        ProjectVideosUploadView {
            anchors.fill: parent
        }
        Behavior on height {
            NumberAnimation {
                duration: 300
            }
        }
    }
}
