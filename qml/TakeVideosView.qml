import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zoroz 1.0

// The camera videos of the loaded take: its type selector and name on top, one row per camera video,
// and the whole list as a drop area through which videos join the take.
Item {
    id: root
    objectName: "takeVideosView"

    // The window's shared progress and warning dialogs, which follow the imports this view starts.
    required property McProgressDialog progressDialog
    required property WarningDialog warningDialog

    property var activeTake: null
    // Follows a rename of the loaded take.
    readonly property string takeName: activeTake ? String(activeTake.takeName) : ""
    property bool isTakeLoaded: false
    property int selectedIndex: -1
    readonly property var takeTypeEntries: [{
            "text": "Calibration",
            "value": "Extrinsic"
        }, {
            "text": "Action",
            "value": "Action"
        }]
    readonly property alias typeSelector: typeSelector
    readonly property alias listView: list
    readonly property alias emptyHint: emptyHint

    // "MM:SS" of a duration in milliseconds.
    function durationText(ms) {
        const totalSeconds = Math.floor(Math.max(0, Number(ms) || 0) / 1000)
        const minutes = Math.floor(totalSeconds / 60)
        const seconds = totalSeconds % 60
        return (minutes < 10 ? "0" : "") + minutes + ":" + (seconds < 10 ? "0" : "") + seconds
    }

    function videoInfoText(fps, durationMs, resolution) {
        const w = resolution && resolution.w !== undefined ? resolution.w : 0
        const h = resolution && resolution.h !== undefined ? resolution.h : 0
        return "FPS: " + Number(fps || 0).toFixed(2) + " | " + "Duration: " + root.durationText(durationMs) + " | "
                + w + "x" + h
    }

    function calibColor(state) {
        return state === "Intrinsic" ? "yellow" : state === "Extrinsic" ? "green" : "red"
    }

    function calibTooltip(state) {
        return state === "Intrinsic" ? "Intrinsic calibration is completed."
             : state === "Extrinsic" ? "The cameras are fully calibrated."
             : "Calibration has not been performed."
    }

    // The selector is off while the take's run is queued, running or aborting.
    function applyRunStatusRule() {
        const status = root.activeTake ? String(root.activeTake.runStatus) : ""
        const state = McRunStatus.fromText(status)
        typeSelector.enabled = !(state === McRunStatus.Queued || state === McRunStatus.Running
                                 || state === McRunStatus.Aborting)
    }

    function showTypeOf(take) {
        const type = take ? String(take.takeType) : ""
        typeSelector.currentIndex = root.takeTypeEntries.findIndex(e => e.value === type)
    }

    function onTakeLoaded(takeId) {
        const take = mcProjectManager.activeTake
        root.activeTake = take
        root.isTakeLoaded = !!take
        root.selectedIndex = -1
        root.showTypeOf(take)
        root.applyRunStatusRule()
    }

    Connections {
        target: typeof mcProjectManager !== "undefined" ? mcProjectManager : null
        ignoreUnknownSignals: true
        function onTakeLoaded(takeId) {
            root.onTakeLoaded(takeId)
        }
        function onTakeClosed(takeId) {
            root.activeTake = null
            root.isTakeLoaded = false
            root.selectedIndex = -1
        }
        function onTakeTypeChanged(takeId, takeType) {
            if (root.activeTake && root.activeTake.takeId === takeId)
                root.showTypeOf(root.activeTake)
        }
    }

    Connections {
        target: root.activeTake
        ignoreUnknownSignals: true
        function onTakeRunStatusChanged(status) {
            root.applyRunStatusRule()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.darker(Material.background, 1.1)
        border.color: McTheme.paneBorder
        radius: McTheme.paneRadius
    }

    RowLayout {
        id: header
        objectName: "takeVideosHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 6
        height: root.isTakeLoaded ? 36 : 0
        visible: root.isTakeLoaded
        spacing: 6

        McComboBox {
            id: typeSelector
            objectName: "takeTypeSelector"
            Layout.preferredWidth: 150
            Layout.preferredHeight: 36
            model: root.takeTypeEntries
            textRole: "text"
            valueRole: "value"
            fontSize: McTheme.fontSizeSmall
            onActivated: index => mcProjectManager.changeTakeType(root.takeTypeEntries[index].value)
        }
        McLabelLong {
            objectName: "takeNameLabel"
            Layout.fillWidth: true
            text: root.takeName
            font.bold: true
        }
    }

    DropArea {
        id: dropArea
        objectName: "takeVideosDropArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.visible ? header.bottom : parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 4
        keys: ["text/uri-list"]
        onDropped: drop => {
            if (!drop.hasUrls)
                return
            const urls = []
            for (let i = 0; i < drop.urls.length; ++i)
                urls.push(String(drop.urls[i]))
            mcProjectManager.importTakeVideos(urls)
            drop.acceptProposedAction()
        }

        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.color: dropArea.containsDrag ? Material.accent : "transparent"
            border.width: 2
            radius: McTheme.paneRadius
        }

        ListView {
            id: list
            objectName: "takeVideosList"
            anchors.fill: parent
            anchors.margins: 2
            clip: true
            model: typeof mcTakeVideoModel !== "undefined" ? mcTakeVideoModel : null
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                id: listScroll
            }

            delegate: McListRow {
                id: videoRow
                required property var model
                required property int index
                readonly property string cameraId: String(model.cameraId)

                selected: root.selectedIndex === videoRow.index
                scrollBarWidth: listScroll.width
                onClicked: root.selectedIndex = videoRow.index
                height: 50

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    // The scroll bar lies over the right edge even while hidden, and takes the hover of
                    // whatever is under it (the calibration square's tooltip).
                    anchors.rightMargin: 6 + listScroll.width
                    spacing: 6

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        McLabelLong {
                            objectName: "videoTitle"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            text: videoRow.cameraId + " - " + String(videoRow.model.videoName)
                        }
                        McLabelLong {
                            objectName: "videoInfo"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            fontSize: McTheme.fontSizeSmall
                            color: McTheme.mutedText
                            text: root.videoInfoText(videoRow.model.videoFps, videoRow.model.videoDuration,
                                                     videoRow.model.resolution)
                        }
                    }
                    McRoundIconButton {
                        id: eyeButton
                        objectName: "eyeButton"
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        checkable: true
                        checked: false
                        icon.source: "qrc:/icons/icon_eye.svg"
                        icon.color: checked ? Material.accent : McTheme.mutedText
                        function refresh() {
                            checked = mcCameraViewsModel.isCameraViewAdded(videoRow.cameraId)
                        }
                        Component.onCompleted: refresh()
                        onClicked: {
                            mcCameraViewsModel.toggleCameraView(videoRow.cameraId, String(videoRow.model.videoId))
                            refresh()
                        }
                        Connections {
                            target: mcCameraViewsModel
                            ignoreUnknownSignals: true
                            function onCameraViewAdded(cameraId, videoId) {
                                eyeButton.refresh()
                            }
                            function onCameraViewRemoved(cameraId) {
                                eyeButton.refresh()
                            }
                            function onModelReset() {
                                eyeButton.refresh()
                            }
                        }
                    }
                    Rectangle {
                        objectName: "calibSquare"
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 12
                        color: root.calibColor(String(videoRow.model.calibState))
                        McHoverTip {
                            id: calibHover
                            text: root.calibTooltip(String(videoRow.model.calibState))
                        }
                    }
                }
            }
        }

        McLabel {
            id: emptyHint
            objectName: "emptyHint"
            anchors.centerIn: parent
            width: parent.width - 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            visible: root.isTakeLoaded && list.count === 0
            text: "Drag & drop videos to import into this Take"
            SequentialAnimation on color {
                running: emptyHint.visible
                loops: Animation.Infinite
                ColorAnimation {
                    from: Material.foreground
                    to: Qt.darker(Material.foreground, 2.5)
                    duration: 500
                }
                ColorAnimation {
                    from: Qt.darker(Material.foreground, 2.5)
                    to: Material.foreground
                    duration: 500
                }
            }
        }
    }

    // Videos dropped on the loaded take: the shared progress dialog follows the import.
    Connections {
        target: typeof mcProjectManager !== "undefined" ? mcProjectManager : null
        ignoreUnknownSignals: true
        function onTakeVideoAddProgressChanged(takeId, status, progress, message) {
            if (status === "STARTED") {
                root.progressDialog.start("Importing Take Videos")
            } else if (status === "RUNNING") {
                root.progressDialog.update(progress, message)
            } else {
                root.progressDialog.stop()
            }
        }
        function onTakeVideoAddFailed(takeId, videoName, message) {
            root.warningDialog.openWithMessage(message)
        }
    }
}
