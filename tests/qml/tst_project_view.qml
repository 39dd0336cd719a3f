import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"

// The project view with a stand-in project: stored split positions, the tool bar's calibration state
// and pulses, the status bar.
TestWindowRoot {
    id: root

    // The open project the views are handed, as the window hands its own.
    property var gProject: null

    width: 1600
    height: 1000

    WarningDialog {
        id: globalWarningDialog
    }

    Component {
        id: centralComponent
        ProjectContentCentralView {
            anchors.fill: parent
            project: root.gProject
            warningDialog: globalWarningDialog
        }
    }

    Component {
        id: contentComponent
        ProjectContentView {
            anchors.fill: parent
            project: root.gProject
            window: root
            warningDialog: globalWarningDialog
        }
    }

    Component {
        id: toolBarComponent
        McProjectToolBar {
            project: root.gProject
            warningDialog: globalWarningDialog
            width: 400
            height: 30
        }
    }

    Component {
        id: statusBarComponent
        McProjectStatusBar {
            project: root.gProject
            width: 400
            height: 30
        }
    }

    function stubProject(state, numTakes, mode) {
        return {
            projectName: "Stub", numTakes: numTakes, cameraNumber: 4, cameraDisplayName: "Studio cam",
            isLocalMode: mode === "Local", isCloudMode: mode === "Cloud", activeCalibration: null,
            getCalibrationState: () => state
        }
    }

    TestCase {
        name: "ProjectView"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            root.gProject = null
        }

        function test_splitPositionsAreStoredAndRestored() {
            let view = createTemporaryObject(centralComponent, root)
            const left = findChild(view, "leftPane")
            tryVerify(() => left.width >= root.width * 0.1 && left.width <= root.width * 0.3)
            // A position unlike the one this run's earlier views left behind.
            const target = Math.abs(left.width - root.width * 0.25) < 5 ? root.width * 0.22 : root.width * 0.25
            left.SplitView.preferredWidth = target
            tryCompare(left, "width", target)
            view.destroy()
            wait(50) // destruction, which stores the states, runs in the event loop

            view = createTemporaryObject(centralComponent, root)
            tryCompare(findChild(view, "leftPane"), "width", target)
            verify(findChild(view, "viewportPane").width >= root.width * 0.5)
            view.destroy()
        }

        function test_headerOnlyWithProjectAndRebuiltOnOpen() {
            const view = createTemporaryObject(centralComponent, root)
            const header = view.projectHeader
            verify(!header.active)
            compare(findChild(view, "actorProfilesPane").visible, false)
            root.gProject = root.stubProject("None", 0, "Local")
            view.rebuildProjectHeader()
            verify(header.active)
            const firstBar = findChild(header.item, "projectToolBar")
            verify(firstBar)
            compare(findChild(view, "actorProfilesPane").visible, true)
            view.rebuildProjectHeader()
            verify(findChild(header.item, "projectToolBar") !== firstBar)
        }

        function test_calibrationState_data() {
            return [
                {tag: "none", state: "None", dot: "Please select your camera model", colour: "grey",
                    results: "No calibration data available"},
                {tag: "intrinsic", state: "Intrinsic", dot: "Ready to process calibration", colour: "#ffc107",
                    results: "No calibration data available"},
                {tag: "extrinsic", state: "Extrinsic", dot: "Calibration successful", colour: "#4caf50",
                    results: "Open calibration results"},
            ]
        }

        function test_calibrationState(data) {
            root.gProject = root.stubProject(data.state, 1, "Local")
            const bar = createTemporaryObject(toolBarComponent, root)
            compare(bar.calibrationState, data.state)
            compare(findChild(bar.statusDot, "hoverTip").text, data.dot)
            compare(bar.statusDot.color, Qt.color(data.colour))
            compare(findChild(bar.resultsButton, "hoverTip").text, data.results)
        }

        function test_importPulseRunsWhileNoTakes() {
            root.gProject = root.stubProject("None", 0, "Local")
            let bar = createTemporaryObject(toolBarComponent, root)
            verify(findChild(bar, "importPulse").pulseRunning)
            root.gProject = root.stubProject("None", 2, "Local")
            verify(!findChild(bar, "importPulse").pulseRunning)
            // The results pulse runs only once a calibration arrived, until the button is clicked.
            verify(!findChild(bar, "resultsPulse").pulseRunning)
            bar.resultsPulseRunning = true
            bar.resultsButton.clicked()
            verify(!findChild(bar, "resultsPulse").pulseRunning)
        }

        // The tip of the disabled button follows the service's reason, also while the service stays
        // unavailable and only its reason changes.
        function test_processAllTipFollowsTheService() {
            root.gProject = root.stubProject("None", 2, "Local")
            const bar = createTemporaryObject(toolBarComponent, root)
            const tip = findChild(bar.processAllButton, "hoverTip")
            qmlTestRuns.setService(false, "Checking AI model availability")
            compare(tip.text, "Checking AI model availability")
            verify(!bar.processAllButton.enabled)
            qmlTestRuns.setService(false, "AI model is not ready")
            compare(tip.text, "AI model is not ready")
            qmlTestRuns.setService(true, "")
            compare(tip.text, "Process all Takes")
            verify(bar.processAllButton.enabled)
            qmlTestRuns.restore()
        }

        function test_noToolBarWithoutProject() {
            const bar = createTemporaryObject(toolBarComponent, root)
            verify(!bar.visible)
        }

        function test_statusBar_data() {
            return [
                {tag: "local", mode: "Local", icon: "icon_desktop.svg", tip: "Local"},
                {tag: "cloud", mode: "Cloud", icon: "icon_cloud.svg", tip: "Cloud"},
            ]
        }

        function test_statusBar(data) {
            root.gProject = root.stubProject("None", 0, data.mode)
            const bar = createTemporaryObject(statusBarComponent, root)
            const icon = findChild(bar, "modeIcon")
            verify(String(icon.source).endsWith(data.icon))
            compare(findChild(icon, "hoverTip").text, data.tip)
            compare(findChild(bar, "cameraNumberLabel").text, "4 Cameras")
            compare(findChild(bar, "cameraModelLabel").text, "Studio cam")
            // The test-service badge belongs to cloud projects on the test service only.
            compare(findChild(bar, "testServiceBadge").visible, mcAppManager.getIsDevApi() && data.mode === "Cloud")
        }

        // The generator's reports drive the bottom bar's progress; it never shows more than 95 % on
        // its own reports. Checked right after each report: the handlers run at once.
        function test_generationProgress() {
            const view = createTemporaryObject(contentComponent, root)
            const bar = view.genProgressBar
            mcTrtGenManager.started()
            verify(bar.visible)
            compare(bar.progress, 1)
            compare(bar.progressName, "Checking AI Models, please wait...")
            mcTrtGenManager.progress(40)
            compare(bar.progress, 40)
            compare(bar.progressName, "AI Models are generating, please wait...")
            mcTrtGenManager.progress(100)
            compare(bar.progress, 95)
            mcTrtGenManager.finished()
            verify(!bar.visible)
            compare(bar.progress, 0)
            mcTrtGenManager.started()
            mcTrtGenManager.error("no generator")
            verify(!bar.visible)
            compare(bar.progress, 0)
        }

        function test_driverWarning_data() {
            return [
                {tag: "local project", mode: "Local", warns: !mcAppManager.isNvidiaDriverWorking()},
                {tag: "cloud project", mode: "Cloud", warns: false},
            ]
        }

        function test_driverWarning(data) {
            createTemporaryObject(contentComponent, root)
            root.gProject = root.stubProject("None", 0, data.mode)
            compare(globalWarningDialog.opened || globalWarningDialog.visible, data.warns)
            if (data.warns)
                compare(globalWarningDialog.message,
                        "Nvidia driver is not working correctly, please check the version is compatible.")
            globalWarningDialog.close()
            tryVerify(() => !globalWarningDialog.visible)
        }
    }
}
