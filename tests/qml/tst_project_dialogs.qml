import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"

// The project dialogs with the main window's shared objects they use.
TestWindowRoot {
    id: root

    property var gProject: null

    width: 1600
    height: 1000

    WarningDialog {
        id: globalWarningDialog
    }

    ProjectLaunchDialog {
        id: launchProjectDialog
    }

    ProjectNewDialog {
        id: newProjectDialog
    }

    ListModel {
        id: projects
        ListElement { projectId: "Dance_01"; projectName: "Dance_01"; lastUsedTime: "12/20/2026 08:14 PM" }
        ListElement { projectId: "Studio_B"; projectName: "Studio_B"; lastUsedTime: "12/18/2026 10:02 AM" }
    }

    // Camera models in the form the camera-model catalogue gives them to QML.
    readonly property var sampleModels: [
        {cameraType: "studio", name: "studio", width: 1920, height: 1080, displayName: "Studio cam",
            displayNameRes: "Studio cam [1920x1080]"},
        {cameraType: "action", name: "action", width: 2704, height: 1520, displayName: "Action cam",
            displayNameRes: "Action cam [2704x1520]"},
    ]

    function closeAll() {
        launchProjectDialog.choiceMade = true
        for (const d of [launchProjectDialog, newProjectDialog, globalWarningDialog])
            d.close()
    }

    TestCase {
        name: "NewProjectDialog"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            gProject = {projectName: "open_one"} // so that cancelling does not bring the launch dialog
            newProjectDialog.open()
            tryVerify(() => newProjectDialog.opened)
        }

        function cleanup() {
            closeAll()
            tryVerify(() => !newProjectDialog.visible && !globalWarningDialog.visible && !launchProjectDialog.visible)
        }

        function chooseModel(index) {
            newProjectDialog.cameraModels = sampleModels
            newProjectDialog.cameraCombo.currentIndex = index
        }

        function test_opensClean() {
            compare(newProjectDialog.title, "New Project")
            compare(newProjectDialog.nameField.text, "")
            compare(newProjectDialog.cameraSpin.value, 2)
            compare(newProjectDialog.cameraSpin.from, 2)
            compare(newProjectDialog.cameraSpin.to, 12)
            compare(newProjectDialog.cameraCombo.currentIndex, -1)
            compare(newProjectDialog.cameraCombo.displayText, "Please select a camera model")
            compare(newProjectDialog.cameraCombo.maxVisibleItems, 8)
            compare(newProjectDialog.width, root.width * 0.45)
            compare(newProjectDialog.height, root.height * 0.55)
        }

        function test_nameCharacters_data() {
            return [
                {tag: "a blank cannot be typed", typed: "my project", name: "myproject"},
                {tag: "letters digits _ -", typed: "Take_01-b", name: "Take_01-b"},
                {tag: "path signs cannot be typed", typed: "../x/y.z", name: "xyz"},
                {tag: "quotes and semicolons neither", typed: "a'b\";c", name: "abc"},
            ]
        }

        function test_nameCharacters(data) {
            newProjectDialog.nameField.forceActiveFocus()
            for (let i = 0; i < data.typed.length; ++i)
                keyClick(data.typed.charAt(i))
            compare(newProjectDialog.nameField.text, data.name)
        }

        function test_okWithoutCameraModelWarnsAndStays() {
            chooseModel(-1)
            compare(newProjectDialog.projectParams(), null)
            tryVerify(() => globalWarningDialog.opened)
            compare(globalWarningDialog.message, "Please select a camera model")
            globalWarningDialog.close()
            findChild(newProjectDialog, "okButton").clicked()
            tryVerify(() => globalWarningDialog.opened)
            verify(newProjectDialog.opened)
        }

        function test_paramsMap_data() {
            return [
                {tag: "named, second model", typed: "Demo", model: 1, cameras: 6,
                    expected: {projectName: "Demo", cameraType: "action", cameraNumber: 6,
                        runMode: mcAppManager.getDefaultProjectRunMode()}},
                {tag: "unnamed: the back end picks the name", typed: "", model: 0, cameras: 2,
                    expected: {projectName: "", cameraType: "studio", cameraNumber: 2,
                        runMode: mcAppManager.getDefaultProjectRunMode()}},
            ]
        }

        function test_paramsMap(data) {
            newProjectDialog.nameField.text = data.typed
            chooseModel(data.model)
            newProjectDialog.cameraSpin.value = data.cameras
            compare(newProjectDialog.cameraCombo.displayText, sampleModels[data.model].displayName)
            const params = newProjectDialog.projectParams()
            compare(JSON.stringify(params), JSON.stringify(data.expected))
            verify(!globalWarningDialog.opened)
        }

        function test_okCloses() {
            chooseModel(0)
            findChild(newProjectDialog, "okButton").clicked()
            tryVerify(() => !newProjectDialog.visible)
        }

        // Every click in the mode group reloads the models and so clears the choice.
        function test_modeClickReloadsModels() {
            chooseModel(1)
            const cloud = findChild(newProjectDialog, "cloudRadio")
            mouseClick(cloud)
            verify(cloud.checked)
            compare(newProjectDialog.cameraCombo.currentIndex, -1)
            compare(newProjectDialog.cameraCombo.displayText, "Please select a camera model")
        }

        // "Local" is offered where the back end supports local processing; the preset mode is the
        // back end's default, and the login area belongs to "Cloud".
        function test_localAsTheBackEndSays() {
            const local = findChild(newProjectDialog, "localRadio")
            compare(local.enabled, mcAppManager.isPlatformSupportLocalProcessing())
            const mode = mcAppManager.getDefaultProjectRunMode()
            compare(newProjectDialog.runMode, mode)
            verify(findChild(newProjectDialog, mode === "Local" ? "localRadio" : "cloudRadio").checked)
            compare(findChild(newProjectDialog, "loginArea").visible, mode === "Cloud")
        }

        function test_cancel_data() {
            return [
                {tag: "no project open: launch dialog", project: null, launch: true},
                {tag: "a project open: nothing else", project: {projectName: "p"}, launch: false},
            ]
        }

        function test_cancel(data) {
            gProject = data.project
            for (const button of ["cancelButton", "closeButton"]) {
                if (!newProjectDialog.opened) {
                    newProjectDialog.open()
                    tryVerify(() => newProjectDialog.opened)
                }
                launchProjectDialog.choiceMade = true
                launchProjectDialog.close()
                tryVerify(() => !launchProjectDialog.visible)
                findChild(newProjectDialog, button).clicked()
                tryVerify(() => !newProjectDialog.visible)
                if (data.launch)
                    tryVerify(() => launchProjectDialog.opened, 3000, button)
                else
                    verify(!launchProjectDialog.visible, button)
            }
        }
    }

    TestCase {
        name: "LaunchDialog"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            gProject = null
            launchProjectDialog.projectModel = projects
            launchProjectDialog.open()
            tryVerify(() => launchProjectDialog.opened)
        }

        function cleanup() {
            closeAll()
            tryVerify(() => !newProjectDialog.visible && !launchProjectDialog.visible)
        }

        function test_closedWithoutChoiceOpensAgain() {
            keyClick(Qt.Key_Escape)
            verify(launchProjectDialog.opened)
            launchProjectDialog.close()
            tryVerify(() => !launchProjectDialog.opened)
            tryVerify(() => launchProjectDialog.opened)
        }

        function test_newProjectButton() {
            findChild(launchProjectDialog, "newProjectButton").clicked()
            tryVerify(() => newProjectDialog.opened)
            tryVerify(() => !launchProjectDialog.visible)
            wait(50)
            verify(!launchProjectDialog.visible)
        }

        // The rows name projects that are not in this test's projects folder: one that is gone by the
        // time it is chosen. The dialog comes back under the warning that says why.
        function test_rowOfMissingProjectWarns() {
            const list = findChild(launchProjectDialog, "projectList")
            compare(list.count, 2)
            tryVerify(() => list.itemAtIndex(1) !== null)
            mouseClick(list.itemAtIndex(1))
            tryVerify(() => globalWarningDialog.opened)
            compare(globalWarningDialog.message, "Project Studio_B not found")
            verify(launchProjectDialog.visible)
        }

        function test_listHeight_data() {
            return [
                {tag: "2 projects: 4 rows", n: 2, rows: 4},
                {tag: "6 projects: 6 rows", n: 6, rows: 6},
                {tag: "20 projects: 8 rows", n: 20, rows: 8},
            ]
        }

        function test_listHeight(data) {
            const m = Qt.createQmlObject("import QtQuick; ListModel {}", root)
            for (let i = 0; i < data.n; ++i)
                m.append({projectId: "p" + i, projectName: "p" + i, lastUsedTime: ""})
            launchProjectDialog.projectModel = m
            const list = findChild(launchProjectDialog, "projectList")
            compare(list.implicitHeight, data.rows * 42)
            compare(list.ScrollBar.vertical.policy, data.n > 8 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff)
            launchProjectDialog.projectModel = projects
            m.destroy()
        }
    }
}
