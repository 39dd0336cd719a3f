import QtQuick
import QtQuick.Window
import QtQuick3D
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import Qt.labs.settings
import Zoroz 1.0
import "Strings.js" as Strings

// The main window and the objects every view shares. Back-end objects that join later are reached
// through `typeof` guards, so that the window loads with whatever the start-up published.
ApplicationWindow {
    id: appWindow
    objectName: "appWindow"

    // Font sizes for every view, from the start-up's font map.
    readonly property real gFontPointSizeTiny: McTheme.fontSizeTiny
    readonly property real gFontPointSizeSmall: McTheme.fontSizeSmall
    readonly property real gFontPointSize: McTheme.fontSize
    readonly property real gFontPointSizeMedium: McTheme.fontSizeMedium
    readonly property real gFontPointSizeLarge: McTheme.fontSizeLarge

    property var gProject: null
    property string gViewportBackgroudTooltipText: ""
    property bool hasPendingCloseEvent: false
    property bool isDiagnosisJobRunning: false
    // The start sequence ends by asking the project dialogs; true once that point is reached.
    property bool startSequenceDone: false
    // The start sequence ends in the project dialogs (while the project back end answers).
    property bool openProjectDialogsAtStart: true
    // The running diagnosis export, or null.
    property var diagnosisJob: null

    // A file URL as a local path (see Strings.js); views that need it get it from there.
    function urlToPath(urlString) {
        return Strings.urlToPath(urlString)
    }

    function getTitle() {
        let title = "Vorn Pro " + mcAppManager.getVersion()
        if (gProject)
            title += " - " + gProject.projectName
        return title
    }

    function escapeHtml(text) {
        return Strings.escapeHtml(text)
    }

    function showDiagnosisGenResultMsg(success, filePath, error) {
        const email = McConstants.links.support_email
        const link = "<a href=\"mailto:" + escapeHtml(email) + "\"><span style=\"color:" + McTheme.link + "\">"
                   + escapeHtml(email) + "</span></a>."
        let body
        if (success) {
            body = "<p><b>Diagnosis Data Path:</b> <span style=\"color:" + McTheme.highlightText + "\">" + escapeHtml(filePath)
                    + "</span></p><p>Please send the diagnosis data file to the email: " + link + "</p>"
        } else {
            body = "<p><b>Failed to generate diagnosis data:</b> <span style=\"color:" + McTheme.highlightText + "\">" + escapeHtml(error)
                    + "</span></p><p>We are sorry for the inconvenience. Please send a support request to the email: "
                    + link + "</p>"
        }
        globalInforDialog.openWithMessage("", "<div align=\"center\" style=\"font-size:24px; color:white\">"
                                          + "<p style=\"font-size:28px\"><b>Diagnosis Data Collection</b></p>" + body + "</div>")
    }

    // One diagnosis export at a time; takeId "" collects the whole project.
    function generateDiagnosisData(takeId = "") {
        if (isDiagnosisJobRunning)
            return
        const job = diagnosisJobComponent.createObject(appWindow.contentItem, {"takeId": takeId})
        isDiagnosisJobRunning = true
        diagnosisJob = job
        job.finished.connect(() => {
            diagnosisJob = null
            isDiagnosisJobRunning = false
            job.destroy()
        })
        job.start()
    }

    // The sign-in dialog, made for one sign-in and destroyed when it closes.
    function openAuthDialog() {
        const dialog = authDialogComponent.createObject(appWindow.contentItem)
        dialog.closed.connect(dialog.destroy)
        dialog.open()
        return dialog
    }

    function openAboutDialog() {
        const dialog = aboutDialogComponent.createObject(appWindow.contentItem)
        dialog.closed.connect(dialog.destroy)
        dialog.open()
        return dialog
    }

    // The moment the window is up: the project dialogs take over from here, once the project back end
    // is there (openProjectDialogsAtStart).
    function startProjectSelection() {
        startSequenceDone = true
        if (!openProjectDialogsAtStart || typeof mcAppManager.getRecentProjectNames !== "function")
            return
        if (mcAppManager.getRecentProjectNames().length > 0)
            launchProjectDialog.open()
        else
            newProjectDialog.open()
    }

    function showMainWindow() {
        if (appWindow.visible)
            return
        appWindow.showMaximized()
    }

    function beginShutdown() {
        closingDialog.open()
        mcAppManager.triggerShutdown()
    }

    function answerCloseQuestion(isYes) {
        globalYesNoDialog.clicked.disconnect(answerCloseQuestion)
        if (isYes)
            beginShutdown()
    }

    // Without a virtual desktop's window manager, "maximised" alone would leave the default size.
    width: Math.max(minimumWidth, Screen.desktopAvailableWidth)
    height: Math.max(minimumHeight, Screen.desktopAvailableHeight)
    minimumWidth: 1280
    minimumHeight: 720
    visible: false
    title: getTitle()
    font.pointSize: gFontPointSize

    Material.theme: Material.Dark
    Material.foreground: McTheme.foreground
    Material.background: McTheme.background
    Material.primary: McTheme.primary
    Material.accent: McTheme.accent

    onClosing: close => {
        if (hasPendingCloseEvent) {
            close.accepted = true
            return
        }
        if (typeof mcAppManager.triggerShutdown !== "function") {
            // No orderly shutdown to wait for.
            hasPendingCloseEvent = true
            close.accepted = true
            return
        }
        close.accepted = false
        if (closingDialog.opened)
            return
        const processing = mcTakeRunsManager.hasActiveTakes()
        const isLocal = !!gProject && !!gProject.isLocalMode
        if (!processing || !isLocal) {
            beginShutdown()
            return
        }
        globalYesNoDialog.clicked.disconnect(answerCloseQuestion)
        globalYesNoDialog.clicked.connect(answerCloseQuestion)
        globalYesNoDialog.askQuestion(
                    "Processing will be cancelled if the application is closed, do you wish to proceed?")
    }

    Connections {
        target: mcAppManager
        ignoreUnknownSignals: true
        function onShutdownFinished() {
            appWindow.hasPendingCloseEvent = true
            appWindow.close()
        }
    }

    Connections {
        target: mcAppManager
        ignoreUnknownSignals: true
        function onProjectOpened() {
            appWindow.gProject = typeof mcProjectManager !== "undefined" ? mcProjectManager.project
                                                                        : mcAppManager.project
        }
    }

    menuBar: MainMenu {
        id: mainMenu
        objectName: "mainMenu"
    }

    ProjectContentView {
        id: projectContentView
        anchors.fill: parent
        project: appWindow.gProject
        window: appWindow
        settings: gSettings
        warningDialog: globalWarningDialog
        yesNoDialog: globalYesNoDialog
        progressDialog: gProgressDialog
        folderDialog: gSharedFolderDialog
        importFolderDialog: gImportSelectFolderDialog
        scene: mcScene
        sceneEnvironment: mcSceneEnv
        diagnosis: appWindow
        // Tool tips carry names and paths (of files, takes, videos): shown as they are, never read as
        // markup. Every attached tool tip of the window is this one shared instance.
        Component.onCompleted: ToolTip.toolTip.contentItem.textFormat = Text.PlainText
    }

    McFileUtil {
        id: mcFileUtil
    }

    // The shared 3D result scene and its environment, imported by the free 3D view and the camera overlays.
    SceneEnvironment {
        id: mcSceneEnv
        objectName: "mcSceneEnv"
        backgroundMode: SceneEnvironment.Color
        clearColor: "#404040"
    }

    // The shared scene lives in a view of its own that is never shown and lasts as long as the window.
    // A scene declared outside every view takes the scene manager of the first view that imports it,
    // and keeps it after that view is gone: every later camera overlay and free view then drew from a
    // freed manager once the camera views of the first take were torn down.
    View3D {
        id: mcSceneOwner
        objectName: "mcSceneOwner"
        visible: false
        width: 0
        height: 0

        McScene3D {
            id: mcScene
        }
    }

    Settings {
        id: gSettings
        property int takesViewSortOrder: 0
    }

    WarningDialog {
        id: globalWarningDialog
        objectName: "globalWarningDialog"
    }

    InforDialog {
        id: globalInforDialog
        objectName: "globalInforDialog"
    }

    YesNoDialog {
        id: globalYesNoDialog
        objectName: "globalYesNoDialog"
    }

    McClosingDialog {
        id: closingDialog
        objectName: "closingDialog"
    }

    McProgressDialog {
        id: gProgressDialog
        objectName: "gProgressDialog"
        width: appWindow.width * 0.3
        height: 70
        x: (appWindow.width - width) / 2
        y: appWindow.height / 2
    }

    ProjectLaunchDialog {
        id: launchProjectDialog
        objectName: "launchProjectDialog"
    }

    ProjectNewDialog {
        id: newProjectDialog
        objectName: "newProjectDialog"
    }

    ProjectOpenDialog {
        id: openProjectFolderDialog
        objectName: "openProjectFolderDialog"
    }

    McCameraModelsDialog {
        id: gCameraModelsDialog
        objectName: "gCameraModelsDialog"
    }

    Component {
        id: aboutDialogComponent
        McAboutDialog {}
    }

    Component {
        id: authDialogComponent
        McAuthDialog {}
    }

    ImportFolderDialog {
        id: gImportFolderDialog
        objectName: "gImportFolderDialog"
        progressDialog: gProgressDialog
        warningDialog: globalWarningDialog
    }

    ImportFolderSelectDialog {
        id: gImportSelectFolderDialog
        objectName: "gImportSelectFolderDialog"
        importDialog: gImportFolderDialog
    }

    Component {
        id: diagnosisJobComponent
        DiagnosisJob {}
    }

    // A folder chooser for the views that need one now and then.
    FolderDialog {
        id: gSharedFolderDialog
        objectName: "gSharedFolderDialog"
        options: FolderDialog.DontUseNativeDialog
        modality: Qt.ApplicationModal
    }

    // Waits until the window is really up before the project dialogs appear over it.
    Timer {
        id: windowUpPoll
        interval: 10
        repeat: true
        running: true
        onTriggered: {
            if (appWindow.visible && appWindow.width > 0) {
                stop()
                startDelay.start()
            }
        }
    }

    Timer {
        id: startDelay
        interval: 100
        onTriggered: appWindow.startProjectSelection()
    }

    // The splash is made without a parent: a window declared inside this one would wait for this
    // one to be shown before it shows itself.
    property var splash: null

    Component {
        id: splashComponent
        SplashWindow {}
    }

    Component.onCompleted: {
        splash = splashComponent.createObject(null)
        splash.finished.connect(showMainWindow)
    }
}
