import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A progress bar for long tasks that report seldom: after each real value it creeps on by one point
// per tick, at most deltaValue points past that value and never past 95 on its own, so the user sees
// that work goes on.
Rectangle {
    id: root

    property int progress: 0
    property int targetProgress: 0
    property int incrementTime: 500
    property int duration: 10000
    property int deltaValue: 5
    property string progressName: "Loading..."
    // The value shown, which runs ahead of `progress` while creeping.
    readonly property alias shownProgress: bar.value
    readonly property alias creepTimer: creepTimer

    function applyProgress() {
        creepTimer.stop()
        root.targetProgress = Math.min(root.progress + root.deltaValue, 95)
        bar.value = root.progress
        creepTimer.interval = root.duration / Math.max(1, root.deltaValue)
        // A hidden bar does not creep: it shows its real value again when it is next shown.
        if (root.visible)
            creepTimer.start()
    }

    implicitWidth: 300
    implicitHeight: 30
    color: "transparent"
    border.color: "Gray"
    radius: McTheme.barRadius
    clip: true
    visible: false

    onProgressChanged: applyProgress()
    onVisibleChanged: {
        if (visible)
            applyProgress()
        else
            creepTimer.stop()
    }

    Timer {
        id: creepTimer
        repeat: true
        onTriggered: {
            if (bar.value < root.targetProgress)
                bar.value = bar.value + 1
            else
                stop()
        }
    }

    ProgressBar {
        id: bar
        anchors.fill: parent
        from: 0
        to: 100
        indeterminate: false

        background: Rectangle {
            color: "transparent"
            radius: McTheme.barRadius
        }
        contentItem: Item {
            Rectangle {
                width: bar.visualPosition * parent.width
                height: parent.height
                radius: McTheme.barRadius
                color: Material.accent
            }
        }
    }

    Label {
        objectName: "progressLabel"
        anchors.centerIn: parent
        text: root.progressName + " " + Math.round(bar.value) + "%"
        color: "white"
        font.bold: true
        font.pointSize: McTheme.fontSize
    }
}
