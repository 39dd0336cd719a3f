import QtQuick
import QtTest
import Zoroz 1.0
import "qrc:/qml"

// The takes list over the real project manager and take list model: its two sort orders with
// calibration takes first, binary-search placement of new takes, re-sorting after a rename and a type
// change, the rename validation, and the row's reactions.
Item {
    id: scene

    readonly property real gFontPointSizeTiny: Number(FontConfig.FONT_SIZE_TINY)
    readonly property real gFontPointSizeSmall: Number(FontConfig.FONT_SIZE_SMALL)
    readonly property real gFontPointSize: Number(FontConfig.FONT_SIZE_NORMAL)
    readonly property real gFontPointSizeMedium: Number(FontConfig.FONT_SIZE_MEDIUM)
    readonly property real gFontPointSizeLarge: Number(FontConfig.FONT_SIZE_LARGE)

    width: 700
    height: 900

    QtObject {
        id: gSettings
        property int takesViewSortOrder: 0
    }

    WarningDialog {
        id: globalWarningDialog
    }

    YesNoDialog {
        id: globalYesNoDialog
    }

    TakesView {
        id: view
        anchors.fill: parent
        settings: gSettings
        warningDialog: globalWarningDialog
        yesNoDialog: globalYesNoDialog
    }

    SignalSpy {
        id: loadedSpy
        target: mcProjectManager
        signalName: "takeLoaded"
    }

    TestCase {
        name: "TakesView"
        when: windowShown

        function project() {
            return mcProjectManager.project
        }

        function create(name, type) {
            const take = mcProjectManager.createTake({
                                                         "takeName": name,
                                                         "takeType": type
                                                     })
            verify(take, "take " + name + " created")
            return take
        }

        function shownNames() {
            return view.shownTakeIds().map(id => String(project().getTake(id).takeName))
        }

        // The row delegate that shows the take (rows of removed takes may linger until deleted).
        function rowOf(take) {
            let found = null
            tryVerify(() => {
                          const rows = view.listView.contentItem.children
                          for (let i = 0; i < rows.length; ++i) {
                              if (rows[i].takeId === String(take.takeId) && rows[i].isShown) {
                                  found = rows[i]
                                  return true
                              }
                          }
                          return false
                      }, 2000, "a row for " + take.takeName)
            return found
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function init() {
            failOnWarning(/.*/)
            // A closing modal dialog still takes the clicks.
            tryVerify(() => !globalWarningDialog.visible && !globalYesNoDialog.visible)
            mcProjectManager.closeTake()
            for (const id of view.shownTakeIds())
                mcProjectManager.removeTake(id)
            compare(view.listView.count, 0)
            // Rows of removed takes go with the deferred deletes (take ids are given out again).
            wait(20)
            gSettings.takesViewSortOrder = 0
            view.sortOrder = 0
            loadedSpy.clear()
        }

        function test_sortOrders() {
            create("walk", "Action")
            create("Bravo", "Action")
            create("calibB", "Extrinsic")
            create("alpha", "Action")
            create("calibA", "Extrinsic")
            // Order 0: calibration first, then names without regard to case.
            compare(shownNames(), ["calibA", "calibB", "alpha", "Bravo", "walk"])
            compare(view.sortLabel.text, "Sort:    Name \u25BC")

            // A click on the label switches to the creation order and stores it.
            mouseClick(view.sortLabel)
            compare(gSettings.takesViewSortOrder, 1)
            compare(view.sortLabel.text, "Sort: Created \u25BC")
            compare(shownNames(), ["calibB", "calibA", "walk", "Bravo", "alpha"])

            // New rows find their place in the order shown.
            create("charlie", "Action")
            compare(shownNames(), ["calibB", "calibA", "walk", "Bravo", "alpha", "charlie"])
            mouseClick(view.sortLabel)
            compare(gSettings.takesViewSortOrder, 0)
            compare(shownNames(), ["calibA", "calibB", "alpha", "Bravo", "charlie", "walk"])
            create("delta", "Action")
            create("Calib0", "Extrinsic")
            compare(shownNames(), ["Calib0", "calibA", "calibB", "alpha", "Bravo", "charlie", "delta", "walk"])
        }

        function test_typeChangeResorts() {
            create("beta", "Action")
            const zeta = create("zeta", "Action")
            create("calib", "Extrinsic")
            compare(shownNames(), ["calib", "beta", "zeta"])
            mcProjectManager.loadTake(zeta.takeId)
            mcProjectManager.changeTakeType("Extrinsic")
            tryVerify(() => shownNames().join(",") === "calib,zeta,beta", 2000, shownNames().join(","))
        }

        function test_renameValidation() {
            const alpha = create("alpha", "Action")
            create("bravo", "Action")
            compare(shownNames(), ["alpha", "bravo"])
            let row = rowOf(alpha)
            verify(row)
            const editor = row.nameEditor

            // Another take's name: red while typed, and Return puts the old name back.
            mouseClick(editor)
            verify(editor.editing)
            typeText("bravo")
            compare(editor.editText, "bravo")
            verify(editor.showsInvalid)
            keyClick(Qt.Key_Return)
            verify(!editor.editing)
            compare(String(alpha.takeName), "alpha")
            compare(editor.text, "alpha")

            // A blank cannot be typed; an empty name is refused too.
            mouseClick(editor)
            typeText("a b")
            compare(editor.editText, "ab")
            verify(!editor.showsInvalid)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            compare(editor.editText, "")
            verify(editor.showsInvalid)
            keyClick(Qt.Key_Escape)
            verify(!editor.editing)
            compare(String(alpha.takeName), "alpha")

            // A free, valid name is stored and the list is sorted again.
            mouseClick(editor)
            typeText("zulu")
            verify(!editor.showsInvalid)
            keyClick(Qt.Key_Return)
            compare(String(alpha.takeName), "zulu")
            tryVerify(() => shownNames().join(",") === "bravo,zulu", 2000)
            row = rowOf(alpha)
            compare(row.nameEditor.text, "zulu")
        }

        function test_rowClickLoadsOnce() {
            const take = create("walk", "Action")
            const row = rowOf(take)
            mouseClick(row, 5, row.height - 5)
            compare(loadedSpy.count, 1)
            compare(String(mcProjectManager.activeTake.takeId), String(take.takeId))
            compare(view.selectedTakeId, String(take.takeId))
            // The active take's row does not load it again.
            mouseClick(row, 5, row.height - 5)
            compare(loadedSpy.count, 1)
        }

        // This build has no run service: the light is a "?", a never-run take offers "Process", disabled,
        // and no run controls are shown.
        function test_rowWithoutRunService() {
            verify(!mcTakeRunsManager.serviceIsAvailable)
            const row = rowOf(create("walk", "Action"))
            verify(row.unknownStatus.visible)
            verify(!row.statusLight.visible)
            compare(row.processButton.text, "Process")
            verify(!row.processButton.enabled)
            verify(!row.stopButton.visible)
            verify(!row.refreshButton.visible)
        }

        // A take another process works on shows a busy indicator naming that process, and no run
        // controls or delete, until the process lets it go.
        function test_takeLockedByAnotherProcess() {
            const take = create("walk", "Action")
            const row = rowOf(take)
            verify(findChild(row, "deleteButton").visible)
            verify(!row.lockedIndicator.visible)
            verify(lockHelper.hold(take.takeId))
            tryVerify(() => row.lockedElsewhere, 10000, "the row sees the lock")
            compare(row.lockHolder, lockHelper.holderText())
            verify(row.lockedIndicator.visible)
            compare(findChild(row, "lockedTip").text, "Being processed by " + lockHelper.holderText())
            verify(!row.processButton.visible)
            verify(!row.stopButton.visible)
            verify(!findChild(row, "deleteButton").visible)
            verify(!mcProjectManager.isTakeValidToRemove(take.takeId))
            verify(lockHelper.release())
            tryVerify(() => !row.lockedElsewhere, 10000, "the row sees the release")
            verify(!row.lockedIndicator.visible)
            verify(row.processButton.visible)
            verify(findChild(row, "deleteButton").visible)
        }

        // Deleting asks first; the active take cannot be deleted.
        function test_delete() {
            const take = create("walk", "Action")
            let row = rowOf(take)
            mcProjectManager.loadTake(take.takeId)
            mouseClick(findChild(row, "deleteButton"))
            verify(globalWarningDialog.opened || globalWarningDialog.visible)
            globalWarningDialog.close()
            tryVerify(() => !globalWarningDialog.visible)
            mcProjectManager.closeTake()

            mouseClick(findChild(row, "deleteButton"))
            tryVerify(() => globalYesNoDialog.opened)
            compare(globalYesNoDialog.question,
                    "Deleting this Take will remove it from your Project, do you wish to continue?")
            globalYesNoDialog.accept()
            tryCompare(view.listView, "count", 0)
            verify(!mcProjectManager.hasTake(take.takeId))
        }
    }
}
