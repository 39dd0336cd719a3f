import QtQuick
import QtQuick3D
import QtQuick3D.Helpers
import QtQuick.Controls

// The free 3D view of the shared result scene: a ground grid and a camera that the keyboard and mouse
// move (W, A, S, D, R, F and dragging), below a tool strip that switches back to the camera views.
Item {
    id: root
    objectName: "free3DViewport"

    // The shared scene and its environment (the window's mcScene and mcSceneEnv).
    property var scene: null
    property SceneEnvironment sceneEnvironment: null

    // The scene is imported once the view has been shown: a view that is never drawn keeps out of the
    // scene altogether (the scene itself is owned by a view of its own, see Main.qml).
    property bool shownOnce: visible
    onVisibleChanged: if (visible) shownOnce = true

    readonly property alias view: view
    readonly property alias camera: camera

    signal toggledOff()

    Rectangle {
        id: strip
        anchors.left: parent.left
        anchors.right: parent.right
        height: 35
        color: "#202634"

        Button {
            id: camButton
            objectName: "view2DButton"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            height: 30
            topInset: 0
            bottomInset: 0
            padding: 4
            leftPadding: 8
            rightPadding: 8
            icon.width: 20
            icon.height: 20
            flat: true
            text: "2D view"
            icon.source: "qrc:/icons/mode_cam.svg"
            font.pointSize: McTheme.fontSizeSmall
            background: Rectangle {
                radius: 2
                color: camButton.hovered ? "#474e61" : "#323030"
            }
            onClicked: root.toggledOff()
        }
    }

    View3D {
        id: view
        objectName: "free3DView"
        anchors.top: strip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        importScene: root.shownOnce ? root.scene : null
        environment: root.sceneEnvironment ? root.sceneEnvironment : fallbackEnvironment
        camera: camera

        SceneEnvironment {
            id: fallbackEnvironment
            backgroundMode: SceneEnvironment.Color
            clearColor: "#404040"
        }

        Model {
            objectName: "groundGrid"
            scale: Qt.vector3d(5, 5, 5)
            eulerRotation.x: -90
            geometry: GridGeometry {
                horizontalLines: 40
                verticalLines: 40
            }
            materials: PrincipledMaterial {
                lighting: PrincipledMaterial.NoLighting
                baseColor: "#202634"
            }
        }

        PerspectiveCamera {
            id: camera
            objectName: "free3DCamera"
            position: Qt.vector3d(5, 2, 5)
            clipNear: 0.01
            clipFar: 1000
            fieldOfView: 60
            Component.onCompleted: lookAt(Qt.vector3d(0, 0, 0))
        }
    }

    WasdController {
        objectName: "free3DController"
        anchors.fill: view
        controlledObject: camera
        forwardSpeed: 0.1
        backSpeed: 0.1
        rightSpeed: 0.1
        leftSpeed: 0.1
        upSpeed: 0.1
        downSpeed: 0.1
    }
}
