import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A start and an end time with a clap toggle. The start must stay below the end and within the limit;
// an end at or below the start becomes the start + 1, then at most the limit, then at least 0.
Item {
    id: root

    property bool isReverted: false
    property bool checked: false
    property bool isCheckable: true
    property string nameText
    property string firstTitleText
    property string secondTitleText
    // -1: no limit.
    property int upperLimitTimeSeconds: -1
    readonly property bool boxesEnabled: isReverted ? !checked : checked
    readonly property alias firstBox: firstBox
    readonly property alias secondBox: secondBox
    readonly property alias toggle: toggle

    signal firstTotalSecondsChanged(int totalSeconds)
    signal secondTotalsSecondsChanged(int totalSeconds)

    // Side by side where both boxes fit, else the end box under the start box.
    readonly property real wideWidth: (isCheckable ? 36 + 8 : 0) + firstBox.implicitWidth + 8 + secondBox.implicitWidth
    readonly property bool stacked: width > 0 && width < wideWidth

    implicitHeight: row.implicitHeight
    implicitWidth: row.implicitWidth

    function setFirstTotalSeconds(s) {
        firstBox.setTotalSeconds(s)
    }
    function setSecondTotalSeconds(s) {
        secondBox.setTotalSeconds(s)
    }

    function onFirstChanged(previous, value) {
        const limited = root.upperLimitTimeSeconds > 0 && value > root.upperLimitTimeSeconds
        const result = value >= secondBox.getTotalSeconds() || value < 0 || limited ? previous : value
        firstBox.setTotalSeconds(result)
        root.firstTotalSecondsChanged(result)
    }

    function onSecondChanged(previous, value) {
        let result = value
        const first = firstBox.getTotalSeconds()
        if (result <= first)
            result = first + 1
        if (root.upperLimitTimeSeconds > 0 && result > root.upperLimitTimeSeconds)
            result = root.upperLimitTimeSeconds
        result = Math.max(0, result)
        secondBox.setTotalSeconds(result)
        root.secondTotalsSecondsChanged(result)
    }

    GridLayout {
        id: row
        anchors.fill: parent
        columnSpacing: 8
        rowSpacing: 4
        columns: root.stacked ? 2 : 3

        RoundButton {
            id: toggle
            objectName: "clapToggle"
            visible: root.isCheckable
            enabled: root.isCheckable
            checkable: true
            checked: root.checked
            flat: true
            icon.source: "qrc:/icons/icon_clap.svg"
            icon.color: checked ? McTheme.accent : McTheme.mutedText
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.row: 0
            Layout.column: 0
            Layout.rowSpan: root.stacked ? 2 : 1
            Layout.alignment: Qt.AlignVCenter
            onToggled: root.checked = checked
            McHoverTip {
                text: root.nameText
                delay: 400
            }
        }
        McTimeBox {
            id: firstBox
            objectName: "firstTimeBox"
            title: root.firstTitleText
            enabled: root.boxesEnabled
            Layout.row: 0
            Layout.column: root.isCheckable ? 1 : 0
            Layout.fillWidth: root.stacked
            onTotalSecondsChanged: (previous, value) => root.onFirstChanged(previous, value)
        }
        McTimeBox {
            id: secondBox
            objectName: "secondTimeBox"
            title: root.secondTitleText
            enabled: root.boxesEnabled
            Layout.row: root.stacked ? 1 : 0
            Layout.column: root.stacked ? (root.isCheckable ? 1 : 0) : (root.isCheckable ? 2 : 1)
            Layout.fillWidth: root.stacked
            onTotalSecondsChanged: (previous, value) => root.onSecondChanged(previous, value)
        }
    }
}
