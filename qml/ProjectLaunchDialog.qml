import QtQuick
import "Strings.js" as Strings
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import "ProjectOpening.js" as ProjectOpening

// The recent projects, "Open..." and "New Project...". The user has to take one of these ways in:
// closed any other way, the dialog comes back.
Dialog {
    id: root

    // Set while the dialog closes for one of its own choices, so that it does not reopen itself.
    property bool choiceMade: false
    property var projectModel: typeof mcAppManager.projectModels !== "undefined"
                                        ? mcAppManager.projectModels : null
    readonly property int rowHeight: 40
    readonly property int rowSpacing: 2

    function chooseProject(projectId) {
        choiceMade = true
        close()
        openTimer.projectId = projectId
        openTimer.start()
    }

    function chooseNewProject() {
        choiceMade = true
        close()
        newProjectDialog.open()
    }

    function chooseOpenFolder() {
        choiceMade = true
        close()
        folderDialog.open()
    }

    modal: true
    Overlay.modal: McDialogVeil {}
    anchors.centerIn: parent
    width: parent ? parent.width / 2 : 640
    title: "Recent Projects"
    closePolicy: Popup.NoAutoClose

    header: McDialogHeader {
        text: root.title
    }

    background: Rectangle {
        color: Material.dialogColor
        radius: McTheme.dialogRadius
    }

    onAboutToShow: choiceMade = false
    onClosed: {
        if (!choiceMade)
            Qt.callLater(root.open)
    }

    contentItem: ListView {
        id: list
        objectName: "projectList"
        implicitHeight: Math.max(4, Math.min(8, count)) * (root.rowHeight + root.rowSpacing)
        clip: true
        spacing: root.rowSpacing
        model: root.projectModel
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar {
            width: 10
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        delegate: Rectangle {
            id: row
            required property string projectId
            required property string projectName
            required property string lastUsedTime

            width: ListView.view.width - 12
            height: root.rowHeight
            radius: McTheme.listRowRadius
            color: rowHover.hovered ? Qt.lighter(Material.dialogColor, 1.5) : Qt.lighter(Material.dialogColor, 1.15)

            HoverHandler {
                id: rowHover
            }
            TapHandler {
                onTapped: root.chooseProject(row.projectId)
            }

            McLabel {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.right: timeLabel.left
                anchors.verticalCenter: parent.verticalCenter
                text: row.projectName
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            McLabel {
                id: timeLabel
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width * 0.6
                horizontalAlignment: Text.AlignRight
                text: row.lastUsedTime
                opacity: 0.8
            }
        }
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        Button {
            objectName: "openButton"
            text: "Open..."
            flat: true
            onClicked: root.chooseOpenFolder()
        }
        Button {
            objectName: "newProjectButton"
            text: "New Project..."
            flat: true
            onClicked: root.chooseNewProject()
        }
    }

    Timer {
        id: openTimer
        property string projectId
        interval: 200
        // A project that does not open (gone or changed since the list was read) brings the list back
        // under the warning that says why.
        onTriggered: ProjectOpening.openOrWarn(mcAppManager, globalWarningDialog,
                                               () => mcAppManager.openProject(projectId),
                                               "Failed to open project " + projectId, () => root.open())
    }

    FolderDialog {
        id: folderDialog
        title: "Please choose a project folder"
        currentFolder: "file://"
        onAccepted: {
            const folder = String(folderDialog.selectedFolder)
            ProjectOpening.openOrWarn(mcAppManager, globalWarningDialog,
                                      () => mcAppManager.openProjectFromPath(Strings.urlToPath(folder)),
                                      "Failed to open project from path: " + folder, () => root.open())
        }
        onRejected: root.open()
    }
}
