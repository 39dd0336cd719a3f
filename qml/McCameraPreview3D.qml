import QtQuick
import QtQuick.Controls
import "CameraGrid.js" as CameraGrid

// The camera previews: a tool strip (to the 3D view, show or hide all videos, show or hide all 3D
// overlays, and the viewport's hint) above a grid with one camera view per row of the camera views
// model.
Item {
    id: root
    objectName: "cameraPreviews"

    // The shared 3D result scene for the camera overlays (the window's mcScene).
    property var scene: null

    signal toggledOff()

    readonly property alias grid: grid

    component StripButton: Button {
        id: stripButton
        property string tip
        height: 30
        topInset: 0
        bottomInset: 0
        padding: 4
        leftPadding: 8
        rightPadding: 8
        icon.width: 20
        icon.height: 20
        flat: true
        font.pointSize: McTheme.fontSizeSmall
        icon.color: checkable && !checked ? McTheme.mutedText : McTheme.foreground
        background: Rectangle {
            radius: 2
            color: stripButton.hovered ? "#474e61" : "#323030"
        }
        McHoverTip {
            text: stripButton.tip
            delay: 400
        }
    }

    Rectangle {
        id: strip
        anchors.left: parent.left
        anchors.right: parent.right
        height: 35
        color: "#202634"

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            StripButton {
                objectName: "view3DButton"
                text: "3D view"
                icon.source: "qrc:/icons/mode_3D.svg"
                tip: "Show the free 3D view"
                onClicked: root.toggledOff()
            }
            StripButton {
                objectName: "showAllCamerasButton"
                icon.source: "qrc:/icons/mode_cam.svg"
                checkable: true
                checked: true
                tip: "Show/hide all cameras"
                onToggled: mcCameraViewsModel.setAllCameraVisibility(checked)
            }
            StripButton {
                objectName: "showAllOverlaysButton"
                icon.source: "qrc:/icons/avatar.svg"
                checkable: true
                checked: true
                tip: "Show/hide 3D overlay"
                onToggled: mcCameraViewsModel.setAllCamera3DOverlay(checked)
            }
        }

        McText {
            anchors.centerIn: parent
            opacity: 0.6
            fontSize: McTheme.fontSizeSmall
            text: typeof appWindow !== "undefined" && appWindow ? appWindow.gViewportBackgroudTooltipText : ""
        }
    }

    Rectangle {
        id: gridArea
        anchors.top: strip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: McTheme.videoBackground

        GridView {
            id: grid
            objectName: "cameraGrid"
            anchors.fill: parent
            interactive: false
            model: mcCameraViewsModel

            property var cell: CameraGrid.cellSize(count, width, height)

            function updateCellSize() {
                cell = CameraGrid.cellSize(count, width, height)
            }

            onCountChanged: updateCellSize()
            onWidthChanged: updateCellSize()
            onHeightChanged: updateCellSize()
            cellWidth: Math.max(1, cell.width)
            cellHeight: Math.max(1, cell.height)

            Connections {
                target: mcProjectManager
                function onTakeLoaded() {
                    grid.updateCellSize()
                }
            }

            delegate: McCameraViewport {
                objectName: "cameraViewport_" + model.cameraId
                width: Math.max(1, grid.cellWidth - 5)
                height: Math.max(1, grid.cellHeight - 5)
                cameraID: model.cameraId
                videoId: model.videoId
                isShowVideo: model.isShowVideo
                isShow3DOverlay: model.isShow3DOverlay
                scene: root.scene
            }
        }
    }
}
