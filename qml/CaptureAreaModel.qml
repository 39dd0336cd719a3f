import QtQuick
import QtQuick3D

// The capture area on the floor (z = 0 in the results' axes): a thin green bar along every edge of the
// polygon and a small blue cube at every corner.
Node {
    id: root

    // The bars and corner cubes drawn now.
    property var parts: []

    function reset() {
        for (const part of parts)
            part.destroy()
        parts = []
    }

    // points: [{x, y}] in order; the last is joined back to the first.
    function updateShape(points) {
        reset()
        const made = []
        const n = points ? points.length : 0
        for (let i = 0; i < n; ++i) {
            const a = points[i]
            const b = points[(i + 1) % n]
            const dx = b.x - a.x
            const dy = b.y - a.y
            const length = Math.sqrt(dx * dx + dy * dy)
            if (n > 1 && length > 0) {
                // The cube's y axis turned onto the edge: a rotation about z by the edge's angle from y.
                const angle = Math.atan2(-dx, dy) * 180 / Math.PI
                made.push(edgeComponent.createObject(root, {
                    "position": Qt.vector3d((a.x + b.x) / 2, (a.y + b.y) / 2, 0),
                    "eulerRotation": Qt.vector3d(0, 0, angle),
                    "scale": Qt.vector3d(0.01 * 0.02, length / 2 * 0.02, 0.01 * 0.02)
                }))
            }
            made.push(cornerComponent.createObject(root, {"position": Qt.vector3d(a.x, a.y, 0)}))
        }
        parts = made
    }

    Component {
        id: edgeComponent
        Model {
            source: "#Cube"
            materials: DefaultMaterial { diffuseColor: "green"; lighting: DefaultMaterial.NoLighting }
        }
    }

    Component {
        id: cornerComponent
        Model {
            source: "#Cube"
            scale: Qt.vector3d(0.0005, 0.0005, 0.0005)
            materials: DefaultMaterial { diffuseColor: "blue"; lighting: DefaultMaterial.NoLighting }
        }
    }
}
