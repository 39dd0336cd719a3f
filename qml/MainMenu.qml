import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "ProjectOpening.js" as ProjectOpening

// The window's menu bar, drawn by QML on every platform. Entries that open or create a project are
// refused while takes are processing: switching projects under a running job would orphan it.
MenuBar {
    id: root

    readonly property bool signedIn: mcCloudService.isAuthorized
    // The names the "Recent Projects" sub-menu lists, read afresh each time it opens.
    property var recentProjectNames: []
    readonly property alias recentMenu: recentMenu
    readonly property alias fileMenu: fileMenu

    function isProcessing() {
        return mcTakeRunsManager.hasActiveTakes()
    }

    // The open project is never offered: the back end leaves it out already, and the window knows
    // best which project it shows.
    function readRecentProjectNames() {
        if (typeof mcAppManager.getRecentProjectNames !== "function")
            return []
        const openName = gProject ? gProject.projectName : ""
        return mcAppManager.getRecentProjectNames().filter(name => name !== openName)
    }

    function newProject() {
        if (isProcessing())
            globalInforDialog.openWithMessage("Information", "Cannot create a new project while processing is in progress")
        else
            newProjectDialog.open()
    }

    function openRecentProject(name) {
        if (isProcessing()) {
            globalInforDialog.openWithMessage("Information", "Cannot open another project while processing is in progress")
            return
        }
        fileMenu.dismiss()
        recentOpenTimer.projectName = name
        recentOpenTimer.start()
    }

    function openProjectFolder() {
        if (isProcessing())
            globalInforDialog.openWithMessage("Information", "Cannot open another project while processing is in progress")
        else
            openProjectFolderDialog.open()
    }

    function loginOrLogout() {
        if (signedIn)
            mcCloudService.logout()
        else
            appWindow.openAuthDialog()
    }

    Menu {
        id: fileMenu
        objectName: "fileMenu"
        title: "&File"

        Action {
            objectName: "newProjectAction"
            text: "&New Project..."
            onTriggered: root.newProject()
        }

        Menu {
            id: recentMenu
            objectName: "recentMenu"
            title: "&Recent Projects"
            implicitHeight: Math.min(500, 45 * Math.max(1, root.recentProjectNames.length))
            onAboutToShow: root.recentProjectNames = root.readRecentProjectNames()

            contentItem: ListView {
                objectName: "recentList"
                implicitHeight: contentHeight
                model: recentMenu.contentModel
                interactive: contentHeight > height
                clip: true
                currentIndex: recentMenu.currentIndex
                ScrollBar.vertical: ScrollBar {
                    policy: root.recentProjectNames.length > 10 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
            }

            Instantiator {
                model: root.recentProjectNames
                delegate: MenuItem {
                    required property string modelData
                    objectName: "recent_" + modelData
                    text: modelData
                    height: 45
                    onTriggered: root.openRecentProject(modelData)
                }
                onObjectAdded: (index, object) => recentMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => recentMenu.removeItem(object)
            }
        }

        Action {
            objectName: "openProjectAction"
            text: "&Open Project..."
            icon.source: "qrc:/icons/folder.svg"
            onTriggered: root.openProjectFolder()
        }
        MenuSeparator {}
        Action {
            objectName: "cameraModelsAction"
            text: "&Camera Models"
            icon.source: "qrc:/icons/icon_cam_device.svg"
            onTriggered: gCameraModelsDialog.open()
        }
        MenuSeparator {}
        Action {
            objectName: "loginAction"
            text: root.signedIn ? "&Logout" : "&Login"
            icon.source: root.signedIn ? "qrc:/icons/icon_logout.svg" : "qrc:/icons/icon_login.svg"
            onTriggered: root.loginOrLogout()
        }
        MenuSeparator {}
        Action {
            objectName: "quitAction"
            text: "&Quit"
            onTriggered: appWindow.close()
        }
    }

    Menu {
        id: helpMenu
        objectName: "helpMenu"
        title: "&Help"

        Action {
            objectName: "documentationAction"
            text: "&Documentation"
            icon.source: "qrc:/icons/icon_manual.svg"
            onTriggered: Qt.openUrlExternally(McConstants.links.documentation_url)
        }
        // An item of its own: the style tints the icons of plain entries, and this icon carries its own
        // accent colour.
        MenuItem {
            objectName: "diagnosticsItem"
            text: "&Diagnostics"
            icon.source: "qrc:/icons/icon_diagnosis_1.svg"
            icon.color: "transparent"
            onTriggered: appWindow.generateDiagnosisData()
        }
        Action {
            objectName: "aboutAction"
            text: "&About"
            icon.source: "qrc:/icons/icon_about.svg"
            onTriggered: appWindow.openAboutDialog()
        }
    }

    Timer {
        id: recentOpenTimer
        property string projectName
        interval: 200
        onTriggered: ProjectOpening.openOrWarn(mcAppManager, globalWarningDialog,
                                               () => mcAppManager.openProject(projectName),
                                               "Failed to open project " + projectName)
    }
}
