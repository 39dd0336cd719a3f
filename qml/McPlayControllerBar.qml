import QtQuick
import QtQuick.Controls
import "PlayTime.js" as PlayTime

// Restart, play/pause, the current and total time with their frame numbers, and a clickable timeline
// with a hover cursor and tip. The controls work once a camera shows its first frame.
Rectangle {
    id: root
    objectName: "playControllerBar"

    property real currentTime: 0
    property real totalTime: 0
    property real frameStep: 16
    property bool isPlaying: false
    property bool isActive: false
    property real hoveredTime: 0

    readonly property int buttonSize: 30
    readonly property int textWidth: 70
    readonly property alias timeline: timeline
    readonly property alias currentTimeText: currentTimeText.text
    readonly property alias currentFrameText: currentFrameText.text
    readonly property alias totalTimeText: totalTimeText.text
    readonly property alias totalFrameText: totalFrameText.text
    readonly property alias tipText: tipText.text
    readonly property bool tipShown: tip.visible

    color: McTheme.background

    function reset() {
        currentTime = 0
        totalTime = 0
        isPlaying = false
    }

    // The time under x on the timeline.
    function timeAt(x) {
        return timeline.width > 0 ? x / timeline.width * totalTime : 0
    }

    function clickTimeline(x) {
        if (mcSyncMediaPlayer.isSeeking || totalTime <= 0)
            return
        mcSyncMediaPlayer.seek(Math.floor(Math.max(0, Math.min(1, x / timeline.width)) * totalTime))
    }

    Connections {
        target: mcSyncMediaPlayer
        function onMediaPlayingTicked(ts) {
            root.currentTime = ts
        }
        function onMediaPlayingStateChanged(state) {
            root.isPlaying = mcSyncMediaPlayer.isPlaying()
        }
        function onVideoSourceActiveChanged(cameraId) {
            root.isActive = mcSyncMediaPlayer.numVideoSources > 0
            root.totalTime = Math.max(0, mcSyncMediaPlayer.durationMs)
            root.frameStep = Math.max(1, 1000 / mcSyncMediaPlayer.getMaxFps())
        }
    }
    Connections {
        target: mcAppManager
        ignoreUnknownSignals: true
        function onProjectChanged() {
            root.reset()
        }
    }
    Connections {
        target: mcProjectManager
        function onTakeLoaded() {
            root.reset()
        }
    }

    Row {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 4
        enabled: root.isActive && !mcSyncMediaPlayer.decoderStopped

        McRoundIconButton {
            objectName: "restartButton"
            width: root.buttonSize
            height: root.buttonSize
            anchors.verticalCenter: parent.verticalCenter
            icon.source: "qrc:/icons/icon_refresh.svg"
            onClicked: {
                root.currentTime = 0
                mcSyncMediaPlayer.restart()
            }
            McHoverTip {
                text: "Back to the start"
                delay: 400
            }
        }
        McRoundIconButton {
            objectName: "playPauseButton"
            width: root.buttonSize
            height: root.buttonSize
            anchors.verticalCenter: parent.verticalCenter
            icon.source: root.isPlaying ? "qrc:/icons/icon_pause.svg" : "qrc:/icons/icon_play.svg"
            onClicked: mcSyncMediaPlayer.toggle()
            McHoverTip {
                text: root.isPlaying ? "Pause (Space)" : "Play (Space); Left and Right step one frame"
                delay: 400
            }
        }

        Column {
            width: root.textWidth
            anchors.verticalCenter: parent.verticalCenter
            McText {
                id: currentTimeText
                objectName: "currentTimeText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                fontSize: McTheme.fontSizeSmall
                text: PlayTime.timeText(root.currentTime)
            }
            McText {
                id: currentFrameText
                objectName: "currentFrameText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                fontSize: McTheme.fontSizeTiny
                color: McTheme.mutedText
                text: PlayTime.pad(PlayTime.frameNumber(root.currentTime, root.frameStep), 7)
            }
        }

        Item {
            id: timelineArea
            width: Math.max(0, row.width - 2 * root.textWidth - 2 * root.buttonSize - 20)
            height: row.height

            Rectangle {
                id: timeline
                objectName: "timeline"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 10
                radius: 2
                color: "#3a4256"

                Rectangle {
                    objectName: "timelineFill"
                    height: parent.height
                    radius: 2
                    color: "#4caf50"
                    width: root.totalTime > 0
                           ? Math.max(0, Math.min(1, root.currentTime / root.totalTime)) * parent.width : 0
                }
            }
            Rectangle {
                objectName: "playHead"
                visible: root.totalTime > 0
                width: 2
                height: timelineArea.height - 8
                anchors.verticalCenter: parent.verticalCenter
                x: Math.max(0, Math.min(1, root.currentTime / Math.max(root.totalTime, 1))) * timeline.width - 1
                color: McTheme.foreground
            }
            Rectangle {
                objectName: "hoverCursor"
                visible: timelineMouse.containsMouse && root.totalTime > 0 && !mcSyncMediaPlayer.isSeeking
                width: 2
                height: timelineArea.height - 8
                anchors.verticalCenter: parent.verticalCenter
                x: timelineMouse.mouseX - 1
                color: McTheme.accent
            }

            MouseArea {
                id: timelineMouse
                objectName: "timelineMouse"
                anchors.fill: parent
                hoverEnabled: true
                // Also on entering: the first move only enters.
                onMouseXChanged: {
                    if (containsMouse && root.totalTime > 0)
                        root.hoveredTime = root.timeAt(mouseX)
                }
                onContainsMouseChanged: {
                    if (containsMouse && root.totalTime > 0)
                        root.hoveredTime = root.timeAt(mouseX)
                }
                onClicked: mouse => root.clickTimeline(mouse.x)
            }

            // The tip above the pointer: the hovered time and frame, or a busy sign while seeking.
            Rectangle {
                id: tip
                objectName: "timelineTip"
                visible: timelineMouse.containsMouse && root.totalTime > 0
                z: 10
                width: mcSyncMediaPlayer.isSeeking ? 34 : tipText.implicitWidth + 12
                height: mcSyncMediaPlayer.isSeeking ? 34 : tipText.implicitHeight + 8
                radius: 3
                color: "#14181f"
                border.color: McTheme.paneBorder
                x: Math.max(-timelineArea.x, Math.min(root.width - timelineArea.x - width,
                                                      timelineMouse.mouseX - width / 2))
                y: -height - 2

                McText {
                    id: tipText
                    anchors.centerIn: parent
                    visible: !mcSyncMediaPlayer.isSeeking
                    fontSize: McTheme.fontSizeSmall
                    text: PlayTime.timeText(root.hoveredTime) + " | "
                          + PlayTime.frameNumber(root.hoveredTime, root.frameStep)
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    visible: mcSyncMediaPlayer.isSeeking
                    running: visible
                }
            }
        }

        Column {
            width: root.textWidth
            anchors.verticalCenter: parent.verticalCenter
            McText {
                id: totalTimeText
                objectName: "totalTimeText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                fontSize: McTheme.fontSizeSmall
                text: PlayTime.timeText(root.totalTime)
            }
            McText {
                id: totalFrameText
                objectName: "totalFrameText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                fontSize: McTheme.fontSizeTiny
                color: McTheme.mutedText
                text: PlayTime.pad(PlayTime.frameNumber(root.totalTime, root.frameStep), 7)
            }
        }
    }
}
