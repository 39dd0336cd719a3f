import QtQuick
import QtQuick3D

// One calibrated camera in the result scene: a camera node placed by the scene from the calibration
// (position, rotation and projection), drawn as its id, a red marker at the eye and the camera body with
// its own small axes.
CustomCamera {
    id: root

    property string cameraID

    function setPickable(status) {
        marker.pickable = status
    }

    Node {
        scale: Qt.vector3d(0.003, 0.003, 0.003)
        Text {
            objectName: "calibCameraLabel"
            text: root.cameraID
            color: "white"
            font.pointSize: 18
        }
    }

    Model {
        id: marker
        objectName: "calibCameraMarker"
        source: "#Sphere"
        scale: Qt.vector3d(0.0004, 0.0004, 0.0004)
        pickable: false
        materials: DefaultMaterial {
            diffuseColor: "red"
            opacity: 0.5
        }
    }

    Model {
        id: body
        objectName: "calibCameraBody"
        source: "meshes/cam.mesh"
        z: 0.15
        scale: Qt.vector3d(0.25, 0.25, 0.25)
        materials: DefaultMaterial {
            diffuseColor: Qt.rgba(0.223, 0.867, 0.937, 1)
        }

        Model {
            source: "#Cylinder"
            position: Qt.vector3d(0, 0.25, 0)
            scale: Qt.vector3d(0.00025, 0.005, 0.00025)
            materials: DefaultMaterial { diffuseColor: "red"; lighting: DefaultMaterial.NoLighting }
        }
        Model {
            source: "#Cylinder"
            position: Qt.vector3d(0, 0, -0.25)
            eulerRotation: Qt.vector3d(90, 0, 0)
            scale: Qt.vector3d(0.00025, 0.005, 0.00025)
            materials: DefaultMaterial { diffuseColor: "green"; lighting: DefaultMaterial.NoLighting }
        }
        Model {
            source: "#Cylinder"
            position: Qt.vector3d(0.25, 0, 0)
            eulerRotation: Qt.vector3d(0, 0, -90)
            scale: Qt.vector3d(0.00025, 0.005, 0.00025)
            materials: DefaultMaterial { diffuseColor: "blue"; lighting: DefaultMaterial.NoLighting }
        }
    }
}
