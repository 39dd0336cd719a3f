import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The uploads that run now, one row each with its progress.
Item {
    id: root
    objectName: "projectVideosUploadView"

    function progressText(progress) {
        return "Uploading " + String(progress).padStart(2, "0") + " %"
    }

    ListView {
        id: list
        objectName: "uploadsList"
        anchors.fill: parent
        clip: true
        model: mcVideosUploader.uploadsModel

        header: Rectangle {
            width: list.width
            height: title.implicitHeight * 1.4
            radius: 2
            color: "#202634"
            border.width: 1
            border.color: "#282c36"
            Label {
                id: title
                anchors.centerIn: parent
                text: "Uploading Videos"
            }
        }

        ScrollBar.vertical: ScrollBar {
            width: 5
            policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        delegate: Rectangle {
            required property string videoId
            required property int progress
            required property string status
            objectName: "uploadRow_" + videoId
            width: list.width
            height: 35
            color: "#2a2f3a"
            border.width: 1
            border.color: Qt.lighter(Material.background, 1.2)

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 5
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: parent.height * 0.6
                    Label {
                        objectName: "uploadVideoId"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: videoId
                    }
                    Label {
                        objectName: "uploadProgressText"
                        horizontalAlignment: Text.AlignRight
                        text: root.progressText(progress)
                    }
                }
                ProgressBar {
                    objectName: "uploadProgressBar"
                    Layout.fillWidth: true
                    from: 0
                    to: 100
                    value: progress
                    visible: status === "Uploading"
                }
            }
        }
    }
}
