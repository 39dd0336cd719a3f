import QtQuick
import QtQuick.Controls

// One camera's view in the camera previews: its synchronised video, centred at the video's aspect
// ratio, and over it, once the first frame is shown, the camera id and the video and 3D-overlay toggles.
Item {
    id: root

    property bool isShowVideo: true
    property bool isShow3DOverlay: true
    property string cameraID
    property string videoId
    property real videoAspectRatio: 16 / 9
    property bool videoIsLoaded: false
    // The shared 3D result scene shown over the video (the window's mcScene).
    property var scene: null

    readonly property alias videoArea: videoArea
    readonly property alias player: player

    // The largest rectangle of the video's aspect ratio that fits: fit to the width, or to the height
    // when that is too tall.
    Item {
        id: videoArea
        objectName: "videoArea"
        readonly property real widthFitHeight: root.width / Math.max(root.videoAspectRatio, 1e-6)
        anchors.centerIn: parent
        width: widthFitHeight <= root.height ? root.width : root.height * root.videoAspectRatio
        height: widthFitHeight <= root.height ? widthFitHeight : root.height

        McVideoPlayerSync {
            id: player
            anchors.fill: parent
            view: root
        }

        Rectangle {
            id: overlay
            objectName: "cameraOverlay"
            anchors.fill: parent
            visible: root.videoIsLoaded
            color: "transparent"
            border.width: 1
            border.color: McTheme.paneBorder

            McCameraOverlay3D {
                id: overlay3D
                objectName: "overlay3D_" + root.cameraID
                anchors.fill: parent
                visible: root.isShow3DOverlay
                cameraID: root.cameraID
                scene: root.scene
            }

            Rectangle {
                objectName: "cameraIdPlate"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.margins: 4
                width: idText.implicitWidth + 10
                height: idText.implicitHeight + 4
                radius: 2
                color: "#14181f"
                opacity: 0.8

                McText {
                    id: idText
                    anchors.centerIn: parent
                    color: "#34c759"
                    fontSize: McTheme.fontSizeSmall
                    text: root.cameraID
                }
            }

            // The actor boxes of this camera, drawn and edited while a track is being drawn.
            McOpsTrackBBoxDraw {
                anchors.fill: parent
                cameraId: root.cameraID
            }

            Row {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 4
                spacing: 4

                ViewToggle {
                    objectName: "videoToggle"
                    iconSource: "qrc:/icons/mode_cam.svg"
                    tip: "Show/hide this camera's video"
                    checked: root.isShowVideo
                    onToggled: mcCameraViewsModel.setCameraViewVisibility(root.cameraID, checked)
                }
                ViewToggle {
                    objectName: "overlayToggle"
                    iconSource: "qrc:/icons/avatar.svg"
                    tip: "Show/hide the 3D overlay of this camera"
                    checked: root.isShow3DOverlay
                    onToggled: mcCameraViewsModel.setCameraView3DOverlay(root.cameraID, checked)
                }
            }
        }
    }

    // The overlay camera is placed again when the video is loaded and when the overlay is switched.
    onVideoIsLoadedChanged: if (videoIsLoaded) overlay3D.updateCameraViewNode()
    onIsShow3DOverlayChanged: overlay3D.updateCameraViewNode()

    component ViewToggle: RoundButton {
        id: toggle
        property string iconSource
        property string tip
        width: 24
        height: 24
        padding: 3
        checkable: true
        icon.source: iconSource
        icon.width: 18
        icon.height: 18
        icon.color: checked ? McTheme.accent : McTheme.mutedText
        background: Rectangle {
            radius: 3
            color: toggle.hovered ? McTheme.buttonHovered : "#14181f"
            opacity: 0.8
        }
        McHoverTip {
            text: toggle.tip
            delay: 400
        }
    }
}
