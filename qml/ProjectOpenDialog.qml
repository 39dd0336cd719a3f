import QtQuick
import QtQuick.Dialogs

// Opens the project of a folder the user picks; the outcome is the back end's to report.
FolderDialog {
    id: root

    title: "Please choose a project folder"

    onAccepted: {
        if (typeof mcAppManager.openProjectFromPath === "function")
            mcAppManager.openProjectFromPath(urlToPath(root.selectedFolder))
    }
}
