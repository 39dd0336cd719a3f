import QtQuick
import QtQuick.Controls
import QtTest
import Zoroz 1.0
import "qrc:/qml" as App

// The run controls of one take row: when an action run ends, the Edit and Update buttons that appear
// stand beside the Reprocess button, never on it.
Item {
    id: root
    width: 400
    height: 200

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
        anchors.fill: parent
        model: takes
        delegate: App.TakeRow {
            selected: false
            serviceAvailable: true
            cloudProject: false
            scrollBarWidth: 0
            nameValidator: name => true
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
    }
}
