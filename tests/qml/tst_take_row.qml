import QtQuick
import QtQuick.Controls
import QtTest
import Zoroz 1.0
import "qrc:/qml" as App

// The run controls of one take row: when an action run ends, the Edit and Update buttons that appear
// stand beside the Reprocess button, never on it.
Item {
    id: root
    width: 700
    height: 400

    ListModel {
        id: takes
        ListElement {
            takeId: "take_1"; takeName: "walk"; takeType: "Action"; runStatus: "Running"
            runProgress: 100; actionTakeShowEdit: false; actionTakeShowUpdate: false
            actionTakeEnableEdit: true; actionTakeEnableUpdate: true; actionTakeEnableRun: true
        }
    }

    ListView {
        id: list
        width: 400
        height: 200
        model: takes
        delegate: App.TakeRow {
            selected: false
            serviceAvailable: true
            cloudProject: false
            scrollBarWidth: 0
            nameValidator: name => true
        }
    }

    Component {
        id: selectSpy
        SignalSpy {
            signalName: "selectRequested"
        }
    }

    TestCase {
        name: "TakeRowRunControls"
        when: windowShown

        function findByName(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_editBesideReprocess() {
            tryVerify(() => list.itemAtIndex(0) !== null)
            const row = list.itemAtIndex(0)
            const process = findByName(row, "processButton")
            const edit = findByName(row, "editButton")
            const update = findByName(row, "updateButton")
            verify(process && edit && update)
            waitForRendering(list)
            // The run ends; its outputs can now be edited.
            takes.setProperty(0, "actionTakeShowEdit", true)
            takes.setProperty(0, "actionTakeShowUpdate", true)
            takes.setProperty(0, "runStatus", "Completed")
            tryVerify(() => edit.visible && update.visible && process.visible)
            // Laid out beside each other once the layout has run.
            tryVerify(() => {
                const p = process.mapToItem(row, 0, 0)
                const e = edit.mapToItem(row, 0, 0)
                const u = update.mapToItem(row, 0, 0)
                return e.x >= p.x + process.width && u.x >= e.x + edit.width
            }, 3000, "Edit and Update beside Reprocess")
        }

        // A click on the free part of the first line selects the row and starts no rename.
        function test_clickBesideTheNameSelects() {
            tryVerify(() => list.itemAtIndex(0) !== null)
            const row = list.itemAtIndex(0)
            const editor = findByName(row, "takeNameEditor")
            const spy = createTemporaryObject(selectSpy, root, {target: row})
            waitForRendering(list)
            const y = editor.height / 2
            const duration = findByName(row, "durationLabel")
            // Laid out: the editor as wide as the name, free room between it and the duration.
            tryVerify(() => editor.width <= editor.implicitWidth + 0.5
                      && editor.mapToItem(row, editor.width + 40, 0).x < duration.mapToItem(row, 0, 0).x)
            const beside = editor.mapToItem(row, editor.width + 40, y)
            mouseClick(row, beside.x, beside.y)
            compare(spy.count, 1)
            verify(!editor.editing)
            editor.startEditing()
            // Editing gives the input the free width of the line.
            tryVerify(() => editor.width > 100)
            keyClick(Qt.Key_Escape)
            verify(!editor.editing)
        }
    }

    // The takes pane of the smallest window (a fifth of 1280 pixels, less its padding).
    ListModel {
        id: doneTakes
        ListElement {
            takeId: "take_2"; takeName: "jump"; takeType: "Action"; runStatus: "Completed"
            runProgress: 100; actionTakeShowEdit: true; actionTakeShowUpdate: true
            actionTakeEnableEdit: true; actionTakeEnableUpdate: false; actionTakeEnableRun: true
            runStatusMessage: "Run Status: Completed"
        }
    }

    ListView {
        id: narrowList
        y: 200
        width: 240
        height: 200
        model: doneTakes
        delegate: App.TakeRow {
            selected: false
            serviceAvailable: true
            cloudProject: false
            scrollBarWidth: 0
            nameValidator: name => true
        }
    }

    TestCase {
        name: "TakeRowNarrow"
        when: windowShown

        function findByName(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function inside(row, item) {
            const p = item.mapToItem(row, 0, 0)
            return p.x >= 0 && p.x + item.width <= row.width + 0.5
        }

        function test_everyControlStaysInTheRow() {
            tryVerify(() => narrowList.itemAtIndex(0) !== null)
            const row = narrowList.itemAtIndex(0)
            waitForRendering(narrowList)
            const names = ["processButton", "editButton", "updateButton", "resultFolderButton", "deleteButton",
                           "statusLight", "diagnosticsButton"]
            for (const name of names) {
                const item = findByName(row, name)
                verify(item, name)
                tryVerify(() => item.visible && item.width > 0 && inside(row, item), 3000,
                          name + " lies inside the row")
            }
            // The cut label of the process button is told by its tip.
            const process = findByName(row, "processButton")
            verify(process.textCut)
            const tip = findByName(row, "processTip")
            mouseMove(tip, 5, 5)
            tryVerify(() => tip.ToolTip.toolTip.visible)
            compare(tip.ToolTip.toolTip.text, "Reprocess")
            mouseMove(root, 10, 190)
            tryVerify(() => !tip.ToolTip.toolTip.visible)
        }

        function test_wideRowKeepsFullLabels() {
            narrowList.width = 650
            const row = narrowList.itemAtIndex(0)
            const process = findByName(row, "processButton")
            tryVerify(() => !process.textCut && process.width >= process.implicitWidth - 0.5)
            const tip = findByName(row, "processTip")
            mouseMove(tip, 5, 5)
            verify(!tip.ToolTip.visible)
            narrowList.width = 240
        }
    }
}
