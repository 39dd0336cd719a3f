import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQml.Models

// The takes of the open project, one row each, kept sorted by the view: calibration takes first, then
// by name (order 0) or by creation date (order 1). New rows find their place by binary search; a new
// order, a rename or a type change sorts the whole list again.
Item {
    id: root
    objectName: "takesView"

    readonly property var sortOrderLabels: ["Sort:    Name \u25BC", "Sort: Created \u25BC"]
    // The stored order; views without the window's settings object keep their own.
    property int sortOrder: typeof gSettings !== "undefined" && gSettings ? gSettings.takesViewSortOrder : 0
    // Set on every opened project: its run mode is "Cloud".
    property bool isCloudProject: false
    property string selectedTakeId: ""
    readonly property bool serviceAvailable: typeof mcTakeRunsManager !== "undefined"
                                             && mcTakeRunsManager.serviceIsAvailable
    readonly property alias sortedModel: sortedTakes
    readonly property alias listView: list
    readonly property alias sortLabel: sortLabel

    // The open project, taken when the view is made and on every opened project (the manager's
    // property has no change signal, and name checks run inside bindings).
    property var currentProject: null

    function project() {
        return root.currentProject
    }

    function takeProject() {
        root.currentProject = typeof mcProjectManager !== "undefined" ? mcProjectManager.project : null
    }

    Component.onCompleted: takeProject()

    // --- sorting ---------------------------------------------------------------------------------

    function rowValues(item) {
        const m = item.model
        return {
            "takeType": String(m.takeType === undefined ? "" : m.takeType),
            "takeName": String(m.takeName === undefined ? "" : m.takeName),
            "createdDate": String(m.createdDate === undefined ? "" : m.createdDate)
        }
    }

    // Calibration ("Extrinsic") takes before all others; within each part ascending by the lower-cased
    // name (order 0) or the created-date text (order 1).
    function lessThan(a, b) {
        const aCalib = a.takeType === "Extrinsic"
        const bCalib = b.takeType === "Extrinsic"
        if (aCalib !== bCalib)
            return aCalib
        if (root.sortOrder === 1)
            return a.createdDate < b.createdDate
        return a.takeName.toLowerCase() < b.takeName.toLowerCase()
    }

    // The first sorted position whose row is greater than the values (equal rows keep their order).
    function insertPosition(values) {
        let lo = 0
        let hi = sortedTakes.items.count
        while (lo < hi) {
            const mid = (lo + hi) >> 1
            if (root.lessThan(values, root.rowValues(sortedTakes.items.get(mid))))
                hi = mid
            else
                lo = mid + 1
        }
        return lo
    }

    QtObject {
        id: d
        property bool sorting: false
    }

    function sortNew() {
        // Moving an item between groups reports a change of the unsorted group again: the loop that
        // runs already takes every remaining item.
        if (d.sorting)
            return
        d.sorting = true
        try {
            while (unsortedItems.count > 0) {
                const item = unsortedItems.get(0)
                const pos = root.insertPosition(root.rowValues(item))
                item.groups = "items"
                sortedTakes.items.move(item.itemsIndex, pos)
            }
        } finally {
            d.sorting = false
        }
    }

    function resort() {
        if (sortedTakes.items.count > 0)
            sortedTakes.items.setGroups(0, sortedTakes.items.count, "unsorted")
        root.sortNew()
    }

    function switchSortOrder() {
        const next = (root.sortOrder + 1) % root.sortOrderLabels.length
        if (typeof gSettings !== "undefined" && gSettings)
            gSettings.takesViewSortOrder = next
        root.sortOrder = next
    }

    // The take ids in the order shown (for the screen's own checks and the tests).
    function shownTakeIds() {
        const ids = []
        for (let i = 0; i < sortedTakes.items.count; ++i)
            ids.push(String(sortedTakes.items.get(i).model.takeId))
        return ids
    }

    onSortOrderChanged: resort()

    // --- actions ---------------------------------------------------------------------------------

    function askYesNo(question, onYes) {
        const handler = function (isYes) {
            globalYesNoDialog.clicked.disconnect(handler)
            if (isYes)
                onYes()
        }
        globalYesNoDialog.clicked.connect(handler)
        globalYesNoDialog.askQuestion(question)
    }

    function selectTake(takeId) {
        root.selectedTakeId = takeId
        const active = mcProjectManager.activeTake
        if (!active || active.takeId !== takeId)
            mcProjectManager.loadTake(takeId)
    }

    function isTakeNameValid(takeId, name) {
        const p = root.project()
        return name.length > 0 && /^[A-Za-z0-9_-]+$/.test(name) && !!p && p.isTakeNameUnique(takeId, name)
    }

    function renameTake(takeId, name) {
        const p = root.project()
        if (!p || !p.renameTake(takeId, name)) {
            console.warn("Take " + takeId + " was not renamed to " + name)
            return false
        }
        // The row that asked is rebuilt by the sort: let its key handler return first.
        Qt.callLater(root.resort)
        return true
    }

    function startRun(take) {
        if (!take)
            return
        const batch = mcTakeRunsManager.checkTakesValidForProcessing([take])
        if (!batch || !batch.isValid) {
            globalWarningDialog.openWithMessage(batch ? String(batch.msg) : "")
            return
        }
        const single = mcTakeRunsManager.isTakeValidForProcessing(take.takeId)
        if (!single || !single.isValid) {
            globalWarningDialog.openWithMessage(single ? String(single.msg) : "")
            return
        }
        if (take.runStatus !== "Completed") {
            mcTakeRunsManager.processTake(take)
            return
        }
        root.askYesNo("Proceeding with this action will overwrite your current result. \nDo you want to continue?",
                      () => mcTakeRunsManager.processTake(take))
    }

    function refreshRun(takeId) {
        const take = mcProjectManager.getTake(takeId)
        if (!take) {
            globalWarningDialog.openWithMessage("Take not found")
            return
        }
        if (take.runStatus !== "Completed") {
            mcTakeRunsManager.refreshTakeRun(takeId)
            return
        }
        root.askYesNo("Proceeding with this action will overwrite your current result. Do you want to continue?",
                      () => mcTakeRunsManager.refreshTakeRun(takeId))
    }

    function stopRun(takeId) {
        root.askYesNo("Take still processing, do you wish to cancel?", () => mcTakeRunsManager.abortTakeRun(takeId))
    }

    function deleteTake(takeId) {
        if (!mcProjectManager.isTakeValidToRemove(takeId)) {
            globalWarningDialog.openWithMessage("Cannot delete the take. It might be running or being opened!!")
            return
        }
        root.askYesNo("Deleting this Take will remove it from your Project, do you wish to continue?",
                      () => mcProjectManager.removeTake(takeId))
    }

    // Cloud projects: the take's summary goes to the clipboard, then into a file in a chosen folder.
    function exportCloudDiagnostics(takeId, onCopied) {
        if (typeof gSharedFolderDialog === "undefined" || !gSharedFolderDialog || gSharedFolderDialog.visible)
            return
        mcProjectManager.copyTakeInfoToClipboard(takeId)
        onCopied()
        const dialog = gSharedFolderDialog
        const handlers = {}
        handlers.done = function () {
            dialog.accepted.disconnect(handlers.accepted)
            dialog.rejected.disconnect(handlers.done)
        }
        handlers.accepted = function () {
            handlers.done()
            const folder = String(dialog.selectedFolder)
            const path = mcProjectManager.exportTakeDiagnosticFile(takeId, folder)
            if (path)
                appWindow.showDiagnosisGenResultMsg(true, path, "")
            else
                appWindow.showDiagnosisGenResultMsg(false, "", "The take diagnostic file could not be written")
            Qt.openUrlExternally(folder)
        }
        dialog.accepted.connect(handlers.accepted)
        dialog.rejected.connect(handlers.done)
        dialog.currentFolder = mcAppManager.getDefaultDiagnosticDirUri()
        dialog.open()
    }

    function collectDiagnostics(takeId, onCopied) {
        if (root.isCloudProject)
            root.exportCloudDiagnostics(takeId, onCopied)
        else if (typeof appWindow !== "undefined" && typeof appWindow.generateDiagnosisData === "function")
            appWindow.generateDiagnosisData(takeId)
    }

    // A retyped take moves between the calibration and the other takes. The take's own signal has the
    // name of its property's change signal, which QML does not hand to a handler (the property has no
    // change signal); the project manager sends the same news for every retyped take.
    Connections {
        target: typeof mcProjectManager !== "undefined" ? mcProjectManager : null
        ignoreUnknownSignals: true
        function onTakeTypeChanged(takeId, takeType) {
            // After the list has announced the new type.
            Qt.callLater(root.resort)
        }
    }

    Connections {
        target: typeof mcAppManager !== "undefined" ? mcAppManager : null
        ignoreUnknownSignals: true
        function onProjectOpened() {
            root.takeProject()
            const p = root.project()
            root.isCloudProject = !!p && p.runMode === "Cloud"
            root.selectedTakeId = ""
        }
    }

    // --- layout ----------------------------------------------------------------------------------

    Rectangle {
        anchors.fill: parent
        color: Qt.darker(Material.background, 1.1)
        border.color: "#282c36"
        radius: 2
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 32

        McLabel {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "Takes"
            font.bold: true
        }
        McLabel {
            id: sortLabel
            objectName: "sortLabel"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.sortOrderLabels[root.sortOrder] || root.sortOrderLabels[0]
            color: sortHover.hovered ? Material.accent : Material.foreground
            fontSize: gFontPointSizeSmall
            HoverHandler {
                id: sortHover
            }
            TapHandler {
                onTapped: root.switchSortOrder()
            }
        }
    }

    DelegateModel {
        id: sortedTakes
        model: typeof mcTakeListModel !== "undefined" ? mcTakeListModel : null
        items.includeByDefault: false
        groups: DelegateModelGroup {
            id: unsortedItems
            name: "unsorted"
            includeByDefault: true
            onChanged: root.sortNew()
        }
        filterOnGroup: "items"

        delegate: Item {
            id: row
            objectName: "takeRow_" + model.takeName

            required property var model
            readonly property string takeId: String(model.takeId)
            readonly property string runStatus: model.runStatus ? String(model.runStatus) : ""
            readonly property bool jobActive: runStatus === "Running" || runStatus === "Queued"
                                              || runStatus === "Aborting"
            readonly property bool isAction: model.takeType === "Action"
            readonly property bool isSelected: root.selectedTakeId === takeId
            readonly property bool hovered: rowHover.hovered
            // False once the row's take has left the list (the item lingers until deleted).
            readonly property bool isShown: DelegateModel.inItems
            // The list hears of no rename: a renamed row shows the name it has stored.
            property string shownName: String(model.takeName)
            property bool resultPulseRunning: false
            property bool statusPulseRunning: false
            property bool showCopied: false
            readonly property alias nameEditor: nameEditor
            readonly property alias processButton: processButton
            readonly property alias refreshButton: refreshButton
            readonly property alias stopButton: stopButton
            readonly property alias statusLight: statusLight
            readonly property alias unknownStatus: unknownStatus

            width: ListView.view ? ListView.view.width : 0
            height: 80

            Connections {
                target: row.model.take ? row.model.take : null
                ignoreUnknownSignals: true
                function onTakeRunStatusChanged(status) {
                    row.resultPulseRunning = status === "Completed"
                    row.statusPulseRunning = status === "Failed"
                }
            }

            Timer {
                id: copiedTimer
                interval: 2000
                onTriggered: row.showCopied = false
            }

            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 4
                color: row.isSelected ? "#3a4256" : (row.hovered ? "#2b3244" : "transparent")
                border.color: row.isSelected ? Material.accent : "transparent"
            }

            HoverHandler {
                id: rowHover
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                onClicked: root.selectTake(row.takeId)
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 6
                // The scroll bar lies over the right edge even while hidden, and takes the hover of
                // whatever is under it (the status light, the delete button).
                anchors.rightMargin: 6 + takesScroll.width
                spacing: 2

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    Image {
                        id: typeIcon
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        sourceSize: Qt.size(24, 24)
                        source: row.isAction ? "qrc:/icons/icon_take_action.svg" : "qrc:/icons/icon_take_calib.svg"
                        HoverHandler {
                            id: typeHover
                        }
                        ToolTip.visible: typeHover.hovered
                        ToolTip.text: "Type: " + (row.model.takeType === "Extrinsic" ? "Calibration"
                                                                                    : String(row.model.takeType))
                    }
                    McEditableText {
                        id: nameEditor
                        objectName: "takeNameEditor"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 28
                        text: row.shownName
                        validationFunction: name => root.isTakeNameValid(row.takeId, name)
                        onTextConfirmed: newText => {
                            if (root.renameTake(row.takeId, newText))
                                row.shownName = newText
                        }
                    }
                    McLabel {
                        objectName: "durationLabel"
                        text: row.model.settings ? String(row.model.settings.actionDurationText) : ""
                        color: "grey"
                        HoverHandler {
                            id: durationHover
                        }
                        ToolTip.visible: durationHover.hovered
                        ToolTip.text: row.isAction ? "Action Duration" : "Calibration Duration"
                    }
                    McRoundIconButton {
                        objectName: "diagnosticsButton"
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        enabled: !row.showCopied
                        icon.source: row.showCopied ? "qrc:/icons/icon_check.svg" : "qrc:/icons/icon_diagnosis_1.svg"
                        icon.color: row.showCopied ? Material.foreground : "transparent"
                        HoverHandler {
                            id: diagHover
                        }
                        ToolTip.visible: diagHover.hovered
                        ToolTip.text: row.showCopied ? "Copied to clipboard!"
                                                     : root.isCloudProject ? "Copy take info to clipboard and export to folder"
                                                                           : "Collect take diagnostic data"
                        onClicked: root.collectDiagnostics(row.takeId, function () {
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
                            visible: !root.serviceAvailable
                            text: "?"
                            font.bold: true
                            HoverHandler {
                                id: unknownHover
                            }
                            ToolTip.visible: unknownHover.hovered
                            ToolTip.text: "Unknown run status"
                        }
                        Rectangle {
                            id: statusLight
                            objectName: "statusLight"
                            anchors.centerIn: parent
                            width: 14
                            height: 14
                            radius: 7
                            visible: root.serviceAvailable
                            color: row.model.runStatusColor ? String(row.model.runStatusColor) : "gray"
                            HoverHandler {
                                id: lightHover
                                onHoveredChanged: {
                                    if (hovered)
                                        row.statusPulseRunning = false
                                }
                            }
                            ToolTip.visible: lightHover.hovered && String(row.model.runStatusMessage || "") !== ""
                            ToolTip.text: String(row.model.runStatusMessage || "")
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

                    Item {
                        Layout.preferredWidth: typeIcon.width
                    }
                    // A disabled button takes no hover: the wrapper tells why it is off.
                    Item {
                        Layout.preferredWidth: processButton.implicitWidth
                        Layout.preferredHeight: 34
                        visible: !row.jobActive
                        Button {
                            id: processButton
                            objectName: "processButton"
                            anchors.fill: parent
                            enabled: root.serviceAvailable && (root.isCloudProject || !row.isAction
                                                               || !!row.model.actionTakeEnableRun)
                            text: row.runStatus === "" ? "Process" : "Reprocess"
                            font.pointSize: gFontPointSizeSmall
                            onClicked: root.startRun(row.model.take)
                        }
                        HoverHandler {
                            id: processHover
                        }
                        ToolTip.visible: processHover.hovered && !root.serviceAvailable
                        ToolTip.text: processHover.hovered && !root.serviceAvailable
                                      ? mcTakeRunsManager.getTakeProcessWarningMessage(row.takeId) : ""
                    }
                    McRoundIconButton {
                        id: refreshButton
                        objectName: "refreshButton"
                        visible: !row.jobActive && root.isCloudProject
                        enabled: root.serviceAvailable && (row.runStatus === "Completed" || row.runStatus === "Aborted"
                                                           || row.runStatus === "Failed")
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        icon.source: "qrc:/icons/icon_refresh.svg"
                        HoverHandler {
                            id: refreshHover
                        }
                        ToolTip.visible: refreshHover.hovered
                        ToolTip.text: "Refresh the cloud processing status & output"
                        onClicked: root.refreshRun(row.takeId)
                    }
                    Button {
                        objectName: "editButton"
                        visible: !row.jobActive && !root.isCloudProject && row.isAction && !!row.model.actionTakeShowEdit
                        enabled: root.serviceAvailable && !!row.model.actionTakeEnableEdit
                        text: "Edit"
                        font.pointSize: gFontPointSizeSmall
                        Layout.preferredHeight: 34
                        HoverHandler {
                            id: editHover
                        }
                        ToolTip.visible: editHover.hovered
                        ToolTip.text: "Launch the Editor"
                        onClicked: mcProjectManager.startEditSession(row.takeId)
                    }
                    BusyIndicator {
                        objectName: "editorLoadingIndicator"
                        visible: !!row.model.actionTakeShowEditorLoading
                        running: visible
                        Material.accent: "yellow"
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        HoverHandler {
                            id: loadingHover
                        }
                        ToolTip.visible: loadingHover.hovered
                        ToolTip.text: "Launching Editor"
                    }
                    BusyIndicator {
                        objectName: "editorRunningIndicator"
                        visible: !!row.model.actionTakeShowEditorRunning
                        running: visible
                        Material.accent: "green"
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        HoverHandler {
                            id: runningEditorHover
                        }
                        ToolTip.visible: runningEditorHover.hovered
                        ToolTip.text: "Editor is open"
                    }
                    Button {
                        objectName: "updateButton"
                        visible: !row.jobActive && !root.isCloudProject && row.isAction
                                 && !!row.model.actionTakeShowUpdate
                        enabled: root.serviceAvailable && !!row.model.actionTakeEnableUpdate
                        text: "Update"
                        font.pointSize: gFontPointSizeSmall
                        Layout.preferredHeight: 34
                        HoverHandler {
                            id: updateHover
                        }
                        ToolTip.visible: updateHover.hovered
                        ToolTip.text: "Reprocess the take with the edited data"
                        onClicked: root.refreshRun(row.takeId)
                    }
                    ProgressBar {
                        objectName: "runProgressBar"
                        visible: row.jobActive && root.serviceAvailable && row.runStatus === "Running"
                        value: Number(row.model.runProgress || 0) / 100
                        Layout.fillWidth: true
                        HoverHandler {
                            id: progressHover
                        }
                        ToolTip.visible: progressHover.hovered
                        ToolTip.text: row.runStatus + ": " + Number(row.model.runProgress || 0) + "%"
                    }
                    BusyIndicator {
                        objectName: "queuedIndicator"
                        visible: row.jobActive && root.serviceAvailable && row.runStatus === "Queued"
                        running: visible
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        HoverHandler {
                            id: queuedHover
                        }
                        ToolTip.visible: queuedHover.hovered
                        ToolTip.text: "Is In Queue"
                    }
                    McRoundIconButton {
                        id: stopButton
                        objectName: "stopButton"
                        visible: row.jobActive && root.serviceAvailable
                                 && (row.runStatus === "Running" || row.runStatus === "Queued")
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        icon.source: "qrc:/icons/icon_stop.svg"
                        HoverHandler {
                            id: stopHover
                        }
                        ToolTip.visible: stopHover.hovered
                        ToolTip.text: "Stop the processing"
                        onClicked: root.stopRun(row.takeId)
                    }
                    BusyIndicator {
                        objectName: "abortingIndicator"
                        visible: row.jobActive && root.serviceAvailable && row.runStatus === "Aborting"
                        running: visible
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        HoverHandler {
                            id: abortingHover
                        }
                        ToolTip.visible: abortingHover.hovered
                        ToolTip.text: "Aborting"
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Item {
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        visible: row.isAction
                        McRoundIconButton {
                            id: resultFolderButton
                            objectName: "resultFolderButton"
                            anchors.fill: parent
                            enabled: row.runStatus === "Completed"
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
                        HoverHandler {
                            id: resultHover
                        }
                        ToolTip.visible: resultHover.hovered
                        ToolTip.text: resultFolderButton.enabled ? "Open Result Folder" : "Result not available"
                    }
                    McRoundIconButton {
                        objectName: "deleteButton"
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        icon.source: "qrc:/icons/icon_delete.svg"
                        HoverHandler {
                            id: deleteHover
                        }
                        ToolTip.visible: deleteHover.hovered
                        ToolTip.text: "Delete Take"
                        onClicked: root.deleteTake(row.takeId)
                    }
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "takesList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        clip: true
        model: sortedTakes
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            id: takesScroll
        }
    }
}
