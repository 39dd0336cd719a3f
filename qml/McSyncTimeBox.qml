import QtQuick

// The clap window (editable while its toggle is on) above the processed sequence (editable unless the
// whole video is processed).
Item {
    id: root

    property alias syncTimeChecked: clapPair.checked
    property alias actionCropTimeChecked: sequencePair.checked
    property string cropTimeStartTimeText: "Sequence start time"
    property string cropTimeEndTimeText: "Sequence end time"
    readonly property alias clapPair: clapPair
    readonly property alias sequencePair: sequencePair

    signal firstClapStartTimeSecondsChanged(int seconds)
    signal lastClapEndTimeSecondsChanged(int seconds)
    signal actionStartTimeSecondsChanged(int seconds)
    signal actionEndTimeSecondsChanged(int seconds)

    implicitWidth: Math.max(clapPair.implicitWidth, sequencePair.implicitWidth)
    implicitHeight: (clapPair.implicitHeight + sequencePair.implicitHeight) / 0.9

    function setFirstClapStartTimeSeconds(s) {
        clapPair.setFirstTotalSeconds(s)
    }
    function setLastClapEndTimeSeconds(s) {
        clapPair.setSecondTotalSeconds(s)
    }
    function setActionStartTimeSeconds(s) {
        sequencePair.setFirstTotalSeconds(s)
    }
    function setActionEndTimeSeconds(s) {
        sequencePair.setSecondTotalSeconds(s)
    }
    function setUpperLimitTimeSeconds(s) {
        clapPair.upperLimitTimeSeconds = s
        sequencePair.upperLimitTimeSeconds = s
    }

    McTimeBoxPair {
        id: clapPair
        objectName: "clapPair"
        anchors.top: parent.top
        width: parent.width
        height: parent.height * 0.45
        isCheckable: true
        isReverted: false
        nameText: "Sync using claps"
        firstTitleText: "First clap start time"
        secondTitleText: "Last clap end time"
        onFirstTotalSecondsChanged: s => root.firstClapStartTimeSecondsChanged(s)
        onSecondTotalsSecondsChanged: s => root.lastClapEndTimeSecondsChanged(s)
    }
    McTimeBoxPair {
        id: sequencePair
        objectName: "sequencePair"
        anchors.bottom: parent.bottom
        width: parent.width
        height: parent.height * 0.45
        isCheckable: false
        isReverted: true
        checked: false
        nameText: "Process entire video"
        firstTitleText: root.cropTimeStartTimeText
        secondTitleText: root.cropTimeEndTimeText
        onFirstTotalSecondsChanged: s => root.actionStartTimeSecondsChanged(s)
        onSecondTotalsSecondsChanged: s => root.actionEndTimeSecondsChanged(s)
    }
}
