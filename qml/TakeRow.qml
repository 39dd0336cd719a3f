import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQml.Models
import Zoroz 1.0

// One take of the takes list: type, editable name, duration, diagnostics and the run light on the first
// line; the run controls, the result folder and delete on the second. The row asks the view for every
// action through its signals; the model's roles come in through `model`.
Item {
    id: row
    objectName: "takeRow_" + takeName

    required property var model
    required property string takeId
    required property string takeName
    required property string takeType
    required property string runStatus
    // What the view hands every row.
    required property bool selected
    required property bool serviceAvailable
    required property bool cloudProject
    // The width the list's scroll bar covers at the right edge.
    required property real scrollBarWidth
    // Whether a name may be given to this row's take.
    required property var nameValidator

    signal selectRequested()
    // The new name; `accept` is called with true once the take carries it.
    signal renameRequested(string name, var accept)
    signal processRequested()
    signal refreshRequested()
    signal stopRequested()
    signal deleteRequested()
    signal editRequested()
    // `onCopied` is called once the take's summary is on the clipboard.
    signal diagnosticsRequested(var onCopied)

    // A text button of the run controls. In a narrow takes pane (the smallest window, or the pane dragged
    // narrow) the three of them give up their width first and cut their labels, so that the result
    // folder, delete and the run light stay inside the row.
    component RunTextButton: Button {
        id: runButton
        readonly property bool textCut: label.truncated
        font.pointSize: McTheme.fontSizeSmall
        Layout.preferredHeight: McTheme.buttonHeight
        Layout.fillWidth: true
        Layout.minimumWidth: McTheme.iconButtonSize
        // Whole pixels: a fraction less than the label's width would cut it.
        Layout.maximumWidth: Math.ceil(implicitWidth)
        contentItem: Text {
            id: label
            text: runButton.text
            font: runButton.font
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: !runButton.enabled ? runButton.Material.hintTextColor : runButton.Material.foreground
        }
    }

    readonly property int runState: McRunStatus.fromText(runStatus)
    readonly property bool jobActive: runState === McRunStatus.Running || runState === McRunStatus.Queued
                                      || runState === McRunStatus.Aborting
    // Another process (a command-line run, a farm job) works on the take: it shows as busy, with no
    // run controls, until that process lets the take go.
    readonly property string lockHolder: String(row.model.lockHolder || "")
    readonly property bool lockedElsewhere: lockHolder !== ""
    readonly property bool runControls: !lockedElsewhere
    readonly property bool isAction: takeType === "Action"
    readonly property bool isSelected: selected
    readonly property bool hovered: rowHover.hovered
    // False once the row's take has left the list (the item lingers until deleted).
    readonly property bool isShown: DelegateModel.inItems
    // The list hears of no rename: a renamed row shows the name it has stored.
    property string shownName: takeName
    property bool resultPulseRunning: false
    property bool statusPulseRunning: false
    property bool showCopied: false
    readonly property alias nameEditor: nameEditor
    readonly property alias processButton: processButton
    readonly property alias refreshButton: refreshButton
    readonly property alias stopButton: stopButton
    readonly property alias statusLight: statusLight
    readonly property alias unknownStatus: unknownStatus
    readonly property alias lockedIndicator: lockedIndicator

    width: ListView.view ? ListView.view.width : 0
    height: McTheme.takeRowHeight

    Connections {
        target: row.model.take ? row.model.take : null
        ignoreUnknownSignals: true
        function onTakeRunStatusChanged(status) {
            const state = McRunStatus.fromText(status)
            row.resultPulseRunning = state === McRunStatus.Completed
            row.statusPulseRunning = state === McRunStatus.Failed
        }
    }

    Timer {
        id: copiedTimer
        interval: 2000
        onTriggered: row.showCopied = false
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: McTheme.rowInset
        radius: McTheme.rowRadius
        color: row.isSelected ? McTheme.rowSelected : (row.hovered ? McTheme.rowHovered : "transparent")
        border.color: row.isSelected ? Material.accent : "transparent"
    }

    HoverHandler {
        id: rowHover
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: row.selectRequested()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: McTheme.rowPadding
        // The scroll bar lies over the right edge even while hidden, and takes the hover of
        // whatever is under it (the status light, the delete button).
        anchors.rightMargin: McTheme.rowPadding + row.scrollBarWidth
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            Image {
                id: typeIcon
                Layout.preferredWidth: McTheme.iconSize
                Layout.preferredHeight: McTheme.iconSize
                sourceSize: Qt.size(McTheme.iconSize, McTheme.iconSize)
                source: row.isAction ? "qrc:/icons/icon_take_action.svg" : "qrc:/icons/icon_take_calib.svg"
                McHoverTip {
                    id: typeHover
                    text: "Type: " + (row.takeType === "Extrinsic" ? "Calibration"
                                                                                : row.takeType)
                }
            }
            McEditableText {
                id: nameEditor
                objectName: "takeNameEditor"
                // As wide as the name (less when the row is narrow, then cut): a click on the free part
                // of the line selects the row instead of starting a rename. While editing it takes the
                // whole free width for the new name.
                Layout.fillWidth: true
                Layout.maximumWidth: editing ? Number.POSITIVE_INFINITY : implicitWidth
                Layout.preferredHeight: McTheme.iconButtonSize
                text: row.shownName
                validationFunction: name => row.nameValidator(name)
                onTextConfirmed: newText => {
                    row.renameRequested(newText, function (renamed) {
                        if (renamed)
                            row.shownName = newText
                    })
                }
            }
            Item {
                Layout.fillWidth: true
            }
            McLabel {
                objectName: "durationLabel"
                text: row.model.settings ? String(row.model.settings.actionDurationText) : ""
                color: McTheme.mutedText
                McHoverTip {
                    id: durationHover
                    text: row.isAction ? "Action Duration" : "Calibration Duration"
                }
            }
            McRoundIconButton {
                objectName: "diagnosticsButton"
                Layout.preferredWidth: McTheme.iconButtonSize
                Layout.preferredHeight: McTheme.iconButtonSize
                enabled: !row.showCopied
                icon.source: row.showCopied ? "qrc:/icons/icon_check.svg" : "qrc:/icons/icon_diagnosis_1.svg"
                icon.color: row.showCopied ? Material.foreground : "transparent"
                McHoverTip {
                    id: diagHover
                    text: row.showCopied ? "Copied to clipboard!"
                                                 : row.cloudProject ? "Copy take info to clipboard and export to folder"
                                                                       : "Collect take diagnostic data"
                }
                onClicked: row.diagnosticsRequested(function () {
                    row.showCopied = true
                    copiedTimer.restart()
                })
            }
            Item {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20

                McLabel {
                    id: unknownStatus
                    objectName: "unknownStatus"
                    anchors.centerIn: parent
                    visible: !row.serviceAvailable
                    text: "?"
                    font.bold: true
                    McHoverTip {
                        id: unknownHover
                        text: "Unknown run status"
                    }
                }
                Rectangle {
                    id: statusLight
                    objectName: "statusLight"
                    anchors.centerIn: parent
                    width: McTheme.statusLightSize
                    height: McTheme.statusLightSize
                    radius: McTheme.statusLightSize / 2
                    visible: row.serviceAvailable
                    color: row.model.runStatusColor ? String(row.model.runStatusColor) : "gray"
                    McHoverTip {
                        id: lightHover
                        text: String(row.model.runStatusMessage || "")
                        onHoveredChanged: {
                            if (hovered)
                                row.statusPulseRunning = false
                        }
                    }
                    McPulse {
                        objectName: "statusPulse"
                        pulseRunning: row.statusPulseRunning
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            // Under the type icon. Its size is the icon's preferred one, not the icon's width: that width is
            // set by the first line's layout, and a size hint that changes while a layout runs leaves this
            // line laid out as it was (a run's end then drew Edit and Update over Reprocess). The slot is
            // always placed, so it also holds the indicator of a take another process works on.
            Item {
                Layout.preferredWidth: McTheme.iconSize
                Layout.preferredHeight: McTheme.iconButtonSize
                BusyIndicator {
                    id: lockedIndicator
                    objectName: "lockedIndicator"
                    anchors.centerIn: parent
                    width: implicitWidth
                    height: implicitHeight
                    visible: row.lockedElsewhere
                    running: visible
                    padding: 0
                    // The style's spinner keeps its own size whatever the item's: scaled into the slot.
                    scale: McTheme.iconButtonSize / Math.max(1, implicitHeight)
                    Material.accent: "orange"
                    McHoverTip {
                        id: lockedHover
                        objectName: "lockedTip"
                        text: "Being processed by " + row.lockHolder
                    }
                }
            }
            // A disabled button takes no hover: the wrapper tells why it is off.
            Item {
                Layout.preferredWidth: Math.ceil(processButton.implicitWidth)
                Layout.fillWidth: true
                Layout.minimumWidth: McTheme.iconButtonSize
                Layout.maximumWidth: Math.ceil(processButton.implicitWidth)
                Layout.preferredHeight: McTheme.buttonHeight
                visible: !row.jobActive && row.runControls
                RunTextButton {
                    id: processButton
                    objectName: "processButton"
                    anchors.fill: parent
                    enabled: row.serviceAvailable && (row.cloudProject || !row.isAction
                                                       || !!row.model.actionTakeEnableRun)
                    text: row.runState === McRunStatus.None ? "Process" : "Reprocess"
                    onClicked: row.processRequested()
                }
                McHoverTip {
                    id: processHover
                    objectName: "processTip"
                    when: !row.serviceAvailable || processButton.textCut
                    // Asked only while shown: the runs manager composes it from the take's state. A cut
                    // label is told in full.
                    text: !processHover.hovered ? ""
                          : !row.serviceAvailable ? mcTakeRunsManager.getTakeProcessWarningMessage(row.takeId)
                          : processButton.text
                }
            }
            McRoundIconButton {
                id: refreshButton
                objectName: "refreshButton"
                visible: !row.jobActive && row.cloudProject && row.runControls
                enabled: row.serviceAvailable && (row.runState === McRunStatus.Completed
                                                   || row.runState === McRunStatus.Aborted
                                                   || row.runState === McRunStatus.Failed)
                Layout.preferredWidth: McTheme.iconButtonSize
                Layout.preferredHeight: McTheme.iconButtonSize
                icon.source: "qrc:/icons/icon_refresh.svg"
                McHoverTip {
                    id: refreshHover
                    text: "Refresh the cloud processing status & output"
                }
                onClicked: row.refreshRequested()
            }
            RunTextButton {
                objectName: "editButton"
                visible: !row.jobActive && !row.cloudProject && row.isAction && !!row.model.actionTakeShowEdit
                         && row.runControls
                enabled: row.serviceAvailable && !!row.model.actionTakeEnableEdit
                text: "Edit"
                McHoverTip {
                    id: editHover
                    text: "Launch the Editor"
                }
                onClicked: row.editRequested()
            }
            // One slot for the editor indicators, placed when the row is made and kept: this line's
            // layout does not place an item that turns visible (or changes its width) later, which
            // left the indicators unplaced at the row's origin, drawn over the row below.
            Item {
                Layout.preferredWidth: McTheme.iconButtonSize
                Layout.preferredHeight: McTheme.iconButtonSize
                visible: !row.cloudProject
                BusyIndicator {
                    objectName: "editorLoadingIndicator"
                    anchors.fill: parent
                    padding: 0
                    visible: !!row.model.actionTakeShowEditorLoading
                    running: visible
                    Material.accent: "yellow"
                    McHoverTip {
                        id: loadingHover
                        text: "Launching Editor"
                    }
                }
                BusyIndicator {
                    objectName: "editorRunningIndicator"
                    anchors.fill: parent
                    padding: 0
                    visible: !!row.model.actionTakeShowEditorRunning
                    running: visible
                    Material.accent: "green"
                    McHoverTip {
                        id: runningEditorHover
                        text: "Editor is open"
                    }
                }
            }
            RunTextButton {
                objectName: "updateButton"
                visible: !row.jobActive && !row.cloudProject && row.isAction
                         && !!row.model.actionTakeShowUpdate && row.runControls
                enabled: row.serviceAvailable && !!row.model.actionTakeEnableUpdate
                text: "Update"
                McHoverTip {
                    id: updateHover
                    text: "Reprocess the take with the edited data"
                }
                onClicked: row.refreshRequested()
            }
            ProgressBar {
                objectName: "runProgressBar"
                visible: row.jobActive && row.serviceAvailable && row.runState === McRunStatus.Running
                         && row.runControls
                value: Number(row.model.runProgress || 0) / 100
                Layout.fillWidth: true
                McHoverTip {
                    id: progressHover
                    text: row.runStatus + ": " + Number(row.model.runProgress || 0) + "%"
                }
            }
            BusyIndicator {
                objectName: "queuedIndicator"
                visible: row.jobActive && row.serviceAvailable && row.runState === McRunStatus.Queued
                         && row.runControls
                running: visible
                Layout.preferredWidth: McTheme.iconButtonSize
                Layout.preferredHeight: McTheme.iconButtonSize
                McHoverTip {
                    id: queuedHover
                    text: "Is In Queue"
                }
            }
            McRoundIconButton {
                id: stopButton
                objectName: "stopButton"
                visible: row.jobActive && row.serviceAvailable && row.runControls
                         && (row.runState === McRunStatus.Running
                             || row.runState === McRunStatus.Queued)
                Layout.preferredWidth: McTheme.iconButtonSize
                Layout.preferredHeight: McTheme.iconButtonSize
                icon.source: "qrc:/icons/icon_stop.svg"
                McHoverTip {
                    id: stopHover
                    text: "Stop the processing"
                }
                onClicked: row.stopRequested()
            }
            BusyIndicator {
                objectName: "abortingIndicator"
                visible: row.jobActive && row.serviceAvailable && row.runState === McRunStatus.Aborting
                         && row.runControls
                running: visible
                Layout.preferredWidth: McTheme.iconButtonSize
                Layout.preferredHeight: McTheme.iconButtonSize
                McHoverTip {
                    id: abortingHover
                    text: "Aborting"
                }
            }
            Item {
                Layout.fillWidth: true
            }
            Item {
                Layout.preferredWidth: McTheme.iconButtonSize
                Layout.preferredHeight: McTheme.iconButtonSize
                visible: row.isAction
                McRoundIconButton {
                    id: resultFolderButton
                    objectName: "resultFolderButton"
                    anchors.fill: parent
                    enabled: row.runState === McRunStatus.Completed
                    icon.source: "qrc:/icons/icon_result_folder.svg"
                    onClicked: {
                        row.resultPulseRunning = false
                        Qt.openUrlExternally(String(row.model.runDirUri))
                    }
                    McPulse {
                        objectName: "resultPulse"
                        pulseRunning: row.resultPulseRunning
                    }
                }
                McHoverTip {
                    id: resultHover
                    text: resultFolderButton.enabled ? "Open Result Folder" : "Result not available"
                }
            }
            McRoundIconButton {
                objectName: "deleteButton"
                visible: row.runControls
                Layout.preferredWidth: McTheme.iconButtonSize
                Layout.preferredHeight: McTheme.iconButtonSize
                icon.source: "qrc:/icons/icon_delete.svg"
                McHoverTip {
                    id: deleteHover
                    text: "Delete Take"
                }
                onClicked: row.deleteRequested()
            }
        }
    }
}
