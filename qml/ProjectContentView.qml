import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The window's content: the three-column project view over a bottom bar with the account (cloud
// projects) and the progress of the AI model generation.
Item {
    id: root
    objectName: "projectContentView"

    // What the views inside use of the window: its settings, shared dialogs and diagnosis functions
    // (see TakesView); the window sets them, a test sets stand-ins.
    // The open project (null while none is open) and the window, whose close requests stop the
    // model generation.
    property var project: null
    property var window: null
    property var settings: null
    property WarningDialog warningDialog: null
    property YesNoDialog yesNoDialog: null
    property McProgressDialog progressDialog: null
    property var folderDialog: null
    property var importFolderDialog: null
    property var diagnosis: null
    // The shared 3D result scene and its environment, for the viewport.
    property var scene: null
    property var sceneEnvironment: null

    readonly property bool localSupported: typeof mcAppManager.isPlatformSupportLocalProcessing === "function"
                                           && mcAppManager.isPlatformSupportLocalProcessing()
    readonly property alias genProgressBar: genProgressBar
    readonly property alias centralView: centralView

    // A local project needs a working driver for its processing; say so as soon as one opens.
    function checkNvidiaDriver() {
        if (!root.project || !root.project.isLocalMode)
            return
        if (typeof mcAppManager.isNvidiaDriverWorking === "function" && !mcAppManager.isNvidiaDriverWorking())
            root.warningDialog.openWithMessage(
                        "Nvidia driver is not working correctly, please check the version is compatible.")
    }

    function hideGenProgress() {
        genProgressBar.visible = false
        genProgressBar.progress = 0
    }

    Component.onCompleted: {
        if (localSupported)
            mcTrtGenManager.start()
    }

    onProjectChanged: checkNvidiaDriver()

    Connections {
        target: root.window
        ignoreUnknownSignals: true
        // Every close request stops the generation, the first one too (which the closing sequence
        // still refuses): the generator must not outlive the window.
        function onClosing() {
            mcTrtGenManager.stop()
        }
    }

    Connections {
        target: mcTrtGenManager
        ignoreUnknownSignals: true
        function onStarted() {
            genProgressBar.progressName = "Checking AI Models, please wait..."
            genProgressBar.visible = true
            genProgressBar.progress = 1
        }
        function onProgress(percent) {
            genProgressBar.progressName = "AI Models are generating, please wait..."
            genProgressBar.visible = true
            genProgressBar.progress = Math.min(percent, 95)
        }
        function onFinished() {
            root.hideGenProgress()
        }
        function onError(message) {
            root.hideGenProgress()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ProjectContentCentralView {
            id: centralView
            project: root.project
            window: root.window
            importFolderDialog: root.importFolderDialog
            settings: root.settings
            warningDialog: root.warningDialog
            yesNoDialog: root.yesNoDialog
            progressDialog: root.progressDialog
            folderDialog: root.folderDialog
            diagnosis: root.diagnosis
            scene: root.scene
            sceneEnvironment: root.sceneEnvironment
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        Item {
            objectName: "bottomBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 30

            Row {
                id: accountRow
                objectName: "accountRow"
                anchors.left: parent.left
                anchors.leftMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                width: 200
                height: parent.height
                visible: !!root.project && !!root.project.isCloudMode
                McLabel {
                    id: accountLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Account: "
                }
                McAuthStatusBar {
                    width: accountRow.width - accountLabel.width
                    height: accountRow.height
                }
            }

            // The stand-in engine of the demonstration says so, so that nobody takes its results
            // for real ones.
            McLabel {
                objectName: "demoEngineLabel"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                visible: root.localSupported && mcTrtGenManager.isDemonstrationEngine()
                color: "#ffc107"
                text: "Demonstration engine in use: results are not real motion capture"
            }

            McProgressBar {
                id: genProgressBar
                objectName: "genProgressBar"
                anchors.centerIn: parent
                width: parent.width * 0.3
                height: parent.height - 4
            }
        }
    }
}
