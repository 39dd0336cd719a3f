import QtQuick
import QtQuick3D

// The 3D layer of one camera view: the shared result scene seen through this camera's calibration, on a
// transparent background over the video. The view's camera sits in a node turned -90 degrees about x,
// as the scene's results are, so that the calibration's pose applies as it stands.
View3D {
    id: root

    property string cameraID
    // The shared scene (the window's mcScene).
    property var scene: null
    readonly property alias viewCamera: overlayCamera

    // Imported once the overlay has been shown, as in the free view: a view that is never drawn keeps
    // out of the scene altogether (the scene itself is owned by a view of its own, see Main.qml).
    property bool shownOnce: visible
    onVisibleChanged: if (visible) shownOnce = true
    importScene: root.shownOnce ? root.scene : null
    renderMode: View3D.Offscreen
    camera: overlayCamera
    environment: SceneEnvironment {
        backgroundMode: SceneEnvironment.Transparent
    }

    // Places the camera from the active calibration; without one (or without this camera in it) the
    // camera stays where it was.
    function updateCameraViewNode() {
        const calibSet = mcProjectManager.activeCalib
        if (!calibSet) {
            console.log("updateCameraViewNode: activeCalib not available")
            return false
        }
        const calib = calibSet.getCalibration(root.cameraID)
        if (!calib) {
            console.log("updateCameraViewNode: calibration for camera " + root.cameraID + " not available")
            return false
        }
        overlayCamera.position = calib.getQtLocalPosition()
        overlayCamera.rotation = calib.getQtLocalQuaternion()
        overlayCamera.projection = calib.getQtProjection(0.1, 1000)
        return true
    }

    Node {
        eulerRotation.x: -90
        CustomCamera {
            id: overlayCamera
            objectName: "overlayCamera"
        }
    }

    Connections {
        target: mcProjectManager
        function onActiveCalibrationChanged() {
            root.updateCameraViewNode()
        }
    }
    Connections {
        target: mcAppManager
        function onProjectOpened() {
            root.updateCameraViewNode()
        }
    }
}
