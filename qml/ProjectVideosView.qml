import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Every video of the project as a thumbnail with its upload state and id.
Item {
    id: root
    objectName: "projectVideosView"

    readonly property alias gridView: grid

    function uploadStatusColor(status) {
        switch (String(status)) {
        case "Queued":
            return "orange"
        case "Uploading":
            return "yellow"
        case "Cloud":
            return "green"
        case "Failed":
            return "red"
        default:
            return McTheme.stateNone
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.darker(Material.background, 1.1)
        border.color: McTheme.paneBorder
        radius: McTheme.paneRadius
    }

    McLabel {
        id: header
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 8
        height: 32
        verticalAlignment: Text.AlignVCenter
        text: "Video Gallery"
        font.bold: true
    }

    GridView {
        id: grid
        objectName: "videoGallery"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.margins: 4
        clip: true
        // Two to four cells a row, by the width of the pane.
        cellWidth: width / Math.max(2, Math.min(4, Math.floor(width / 110)))
        cellHeight: cellWidth * 0.75 + 22
        model: typeof mcVideoManager !== "undefined" ? mcVideoManager.videosModel : null
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: cell
            required property var model
            readonly property string uploadStatus: model.uploadStatus ? String(model.uploadStatus) : ""
            readonly property string uploadStatusMsg: model.video ? String(model.video.uploadStatusMsg) : ""

            width: GridView.view.cellWidth
            height: GridView.view.cellHeight

            Rectangle {
                id: frame
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 3
                height: width * 0.75
                color: McTheme.videoBackground
                radius: McTheme.paneRadius

                Image {
                    objectName: "thumbnail"
                    anchors.fill: parent
                    anchors.margins: 1
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    source: cell.model.thumbnailSource ? String(cell.model.thumbnailSource) : ""
                }
                BusyIndicator {
                    objectName: "uploadingIndicator"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height) * 0.5
                    height: width
                    visible: cell.uploadStatus === "Uploading"
                    running: visible
                    McHoverTip {
                        id: busyHover
                        text: "Uploading"
                    }
                }
            }
            Rectangle {
                id: statusSquare
                objectName: "uploadStatusSquare"
                anchors.left: frame.left
                anchors.verticalCenter: idLabel.verticalCenter
                width: 10
                height: 10
                color: root.uploadStatusColor(cell.uploadStatus)
                McHoverTip {
                    id: statusHover
                    when: cell.uploadStatusMsg !== ""
                    text: cell.uploadStatusMsg
                }
            }
            McLabel {
                id: idLabel
                objectName: "videoIdLabel"
                anchors.left: statusSquare.right
                anchors.right: frame.right
                anchors.top: frame.bottom
                anchors.leftMargin: 4
                anchors.topMargin: 2
                elide: Text.ElideRight
                fontSize: McTheme.fontSizeSmall
                textFormat: Text.PlainText
                text: String(cell.model.videoId)
                McHoverTip {
                    id: idHover
                    delay: 500
                    text: String(cell.model.videoId)
                }
            }
        }
    }
}
