import QtQuick
import QtQuick.Controls

// The free 3D view of the result scene. Its tool strip switches back to the camera views; the scene
// itself joins with the 3D scene service.
Item {
    id: root
    objectName: "free3DViewport"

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

    Rectangle {
        anchors.top: strip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: McTheme.videoBackground
    }
}
