import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The open project's actions (import, new take, process all) and its calibration state.
Item {
    id: root
    objectName: "projectToolBar"

    // The open project (null while none is open), the window's warning dialog and the folder chooser
    // of the takes import.
    property var project: null
    property WarningDialog warningDialog: null
    property var importFolderDialog: null
    readonly property bool hasProjectManager: typeof mcProjectManager !== "undefined"
    readonly property int numTakes: root.project && root.project.numTakes ? root.project.numTakes : 0
    // "None", "Intrinsic" or "Extrinsic"; read when a project opens and on every new calibration.
    property string calibrationState: "None"
    property bool resultsPulseRunning: false
    readonly property alias processAllButton: processAllButton
    readonly property alias resultsButton: resultsButton
    readonly property alias statusDot: statusDot

    function readCalibrationState() {
        calibrationState = root.project && typeof root.project.getCalibrationState === "function"
                ? root.project.getCalibrationState() : "None"
    }

    function processAllTakes() {
        const takes = mcTakeRunsManager.getIncompleteTakes()
        const check = mcTakeRunsManager.checkTakesValidForProcessing(takes)
        if (check && check.isValid)
            mcTakeRunsManager.processTakes(takes)
        else
            root.warningDialog.openWithMessage(check ? String(check.msg) : "")
    }

    function openCalibrationResults() {
        resultsPulseRunning = false
        const calib = root.project ? root.project.activeCalibration : null
        if (calib && calib.calibQualityDirUri)
            Qt.openUrlExternally(calib.calibQualityDirUri)
    }

    visible: !!root.project
    Component.onCompleted: readCalibrationState()

    Connections {
        target: root.hasProjectManager ? mcProjectManager : null
        ignoreUnknownSignals: true
        function onActiveCalibrationChanged() {
            root.readCalibrationState()
            root.resultsPulseRunning = true
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 4

        McRoundIconButton {
            id: importButton
            objectName: "importTakesButton"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            icon.source: "qrc:/icons/import_takes_folder.svg"
            McHoverTip {
                text: "Import Takes from Folder"
            }
            onClicked: {
                if (root.importFolderDialog)
                    root.importFolderDialog.open()
            }
            McPulse {
                objectName: "importPulse"
                pulseRunning: !!root.project && root.numTakes === 0
            }
        }
        McRoundIconButton {
            objectName: "newTakeButton"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            icon.source: "qrc:/icons/new_take.svg"
            enabled: root.hasProjectManager
            McHoverTip {
                text: "New Take"
            }
            onClicked: mcProjectManager.createTake({})
        }
        McRoundIconButton {
            id: processAllButton
            objectName: "processAllButton"
            readonly property bool serviceAvailable: mcTakeRunsManager.serviceIsAvailable
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            icon.source: "qrc:/icons/run_all_takes.svg"
            enabled: serviceAvailable && root.numTakes > 0
            // A disabled button gets no hover of its own: the handler tells why it is off.
            McHoverTip {
                id: processHover
                text: processAllButton.serviceAvailable ? "Process all Takes"
                                                         : mcTakeRunsManager.serviceWarningMessage
            }
            onClicked: root.processAllTakes()
        }
        McLabelLong {
            objectName: "calibrationLabel"
            Layout.fillWidth: true
            Layout.preferredWidth: root.width * 0.4
            Layout.minimumWidth: 10
            horizontalAlignment: Text.AlignRight
            text: "Current calibration: "
        }
        McRoundIconButton {
            id: resultsButton
            objectName: "calibResultsButton"
            readonly property bool hasResults: root.calibrationState === "Extrinsic"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            icon.source: "qrc:/icons/icon_result_folder.svg"
            icon.color: hasResults ? Material.foreground : Qt.darker(Material.foreground, 2.2)
            McHoverTip {
                id: resultsHover
                text: resultsButton.hasResults ? "Open calibration results" : "No calibration data available"
            }
            onClicked: root.openCalibrationResults()
            McPulse {
                objectName: "resultsPulse"
                pulseRunning: root.resultsPulseRunning
            }
        }
        Rectangle {
            id: statusDot
            objectName: "calibStatusDot"
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            Layout.rightMargin: 4
            radius: 7
            color: root.calibrationState === "Extrinsic" ? McTheme.stateGood
                 : root.calibrationState === "Intrinsic" ? McTheme.statePartial : McTheme.stateNone
            McHoverTip {
                id: dotHover
                text: root.calibrationState === "Extrinsic" ? "Calibration successful"
                            : root.calibrationState === "Intrinsic" ? "Ready to process calibration"
                            : "Please select your camera model"
            }
        }
    }
}
