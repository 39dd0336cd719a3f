import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQml.Models
import Zoroz 1.0
import "TakeSort.js" as TakeSort

// The takes of the open project, one row each, kept sorted by the view: calibration takes first, then
// by name (order 0) or by creation date (order 1). New rows find their place by binary search; a new
// order, a rename or a type change sorts the whole list again.
Item {
    id: root
    objectName: "takesView"

    // What the view uses of the window: the settings that store the sort order (takesViewSortOrder),
    // the warning and yes/no dialogs, the folder dialog of cloud diagnostics, and the window's
    // diagnosis functions (generateDiagnosisData, showDiagnosisGenResultMsg). Without settings the
    // view keeps its own order; without a folder dialog or window the diagnostics button does nothing.
    property var settings: null
    required property WarningDialog warningDialog
    required property YesNoDialog yesNoDialog
    property var folderDialog: null
    property var diagnosis: null

    readonly property var sortOrderLabels: ["Sort:    Name \u25BC", "Sort: Created \u25BC"]
    property int sortOrder: root.settings ? root.settings.takesViewSortOrder : 0
    // Set on every opened project: its run mode is "Cloud".
    property bool isCloudProject: false
    property string selectedTakeId: ""
    readonly property bool serviceAvailable: mcTakeRunsManager.serviceIsAvailable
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

    function valuesAt(index) {
        return TakeSort.rowValues(sortedTakes.items.get(index).model)
    }

    // The first sorted position whose row is greater than the values (equal rows keep their order).
    function insertPosition(values) {
        return TakeSort.insertPosition(values, sortedTakes.items.count, root.valuesAt, root.sortOrder)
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
                const pos = root.insertPosition(TakeSort.rowValues(item.model))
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
        if (root.settings)
            root.settings.takesViewSortOrder = next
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
            root.yesNoDialog.clicked.disconnect(handler)
            if (isYes)
                onYes()
        }
        root.yesNoDialog.clicked.connect(handler)
        root.yesNoDialog.askQuestion(question)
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
            root.warningDialog.openWithMessage(batch ? String(batch.msg) : "")
            return
        }
        const single = mcTakeRunsManager.isTakeValidForProcessing(take.takeId)
        if (!single || !single.isValid) {
            root.warningDialog.openWithMessage(single ? String(single.msg) : "")
            return
        }
        if (McRunStatus.fromText(take.runStatus) !== McRunStatus.Completed) {
            mcTakeRunsManager.processTake(take)
            return
        }
        root.askYesNo("Proceeding with this action will overwrite your current result. \nDo you want to continue?",
                      () => mcTakeRunsManager.processTake(take))
    }

    function refreshRun(takeId) {
        const take = mcProjectManager.getTake(takeId)
        if (!take) {
            root.warningDialog.openWithMessage("Take not found")
            return
        }
        if (McRunStatus.fromText(take.runStatus) !== McRunStatus.Completed) {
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
            root.warningDialog.openWithMessage("Cannot delete the take. It might be running or being opened!!")
            return
        }
        root.askYesNo("Deleting this Take will remove it from your Project, do you wish to continue?",
                      () => mcProjectManager.removeTake(takeId))
    }

    // Cloud projects: the take's summary goes to the clipboard, then into a file in a chosen folder.
    function exportCloudDiagnostics(takeId, onCopied) {
        if (!root.folderDialog || root.folderDialog.visible)
            return
        mcProjectManager.copyTakeInfoToClipboard(takeId)
        onCopied()
        const dialog = root.folderDialog
        const handlers = {}
        handlers.done = function () {
            dialog.accepted.disconnect(handlers.accepted)
            dialog.rejected.disconnect(handlers.done)
        }
        handlers.accepted = function () {
            handlers.done()
            const folder = String(dialog.selectedFolder)
            const path = mcProjectManager.exportTakeDiagnosticFile(takeId, folder)
            if (!root.diagnosis)
                console.warn("Take diagnostic file: " + (path ? path : "not written"))
            else if (path)
                root.diagnosis.showDiagnosisGenResultMsg(true, path, "")
            else
                root.diagnosis.showDiagnosisGenResultMsg(false, "", "The take diagnostic file could not be written")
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
        else if (root.diagnosis)
            root.diagnosis.generateDiagnosisData(takeId)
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
        border.color: McTheme.paneBorder
        radius: McTheme.paneRadius
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: McTheme.headerHeight

        McLabel {
            anchors.left: parent.left
            anchors.leftMargin: McTheme.margin
            anchors.verticalCenter: parent.verticalCenter
            text: "Takes"
            font.bold: true
        }
        McLabel {
            id: sortLabel
            objectName: "sortLabel"
            anchors.right: parent.right
            anchors.rightMargin: McTheme.margin
            anchors.verticalCenter: parent.verticalCenter
            text: root.sortOrderLabels[root.sortOrder] || root.sortOrderLabels[0]
            color: sortHover.hovered ? Material.accent : Material.foreground
            fontSize: McTheme.fontSizeSmall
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

        delegate: TakeRow {
            selected: root.selectedTakeId === takeId
            serviceAvailable: root.serviceAvailable
            cloudProject: root.isCloudProject
            scrollBarWidth: takesScroll.width
            nameValidator: name => root.isTakeNameValid(takeId, name)
            onSelectRequested: root.selectTake(takeId)
            onRenameRequested: (name, accept) => accept(root.renameTake(takeId, name))
            onProcessRequested: root.startRun(model.take)
            onRefreshRequested: root.refreshRun(takeId)
            onStopRequested: root.stopRun(takeId)
            onDeleteRequested: root.deleteTake(takeId)
            onEditRequested: mcProjectManager.startEditSession(takeId)
            onDiagnosticsRequested: onCopied => root.collectDiagnostics(takeId, onCopied)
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
