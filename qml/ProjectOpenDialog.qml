import QtQuick
import "Strings.js" as Strings
import QtQuick.Dialogs
import "ProjectOpening.js" as ProjectOpening

// Opens the project of a folder the user picks. A folder that holds no project (or a project that
// does not open) is told in the window's warning, with the reason the back end logged.
FolderDialog {
    id: root

    title: "Please choose a project folder"

    onAccepted: {
        const folder = String(root.selectedFolder)
        ProjectOpening.openOrWarn(mcAppManager, globalWarningDialog,
                                  () => mcAppManager.openProjectFromPath(Strings.urlToPath(folder)),
                                  "Failed to open project from path: " + folder)
    }
}
