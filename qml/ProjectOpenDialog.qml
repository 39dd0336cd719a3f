import QtQuick
import "Strings.js" as Strings
import QtQuick.Dialogs

// Opens the project of a folder the user picks. A folder that holds no project (or a project that
// does not open) is told in the window's warning, with the reason the back end logged.
FolderDialog {
    id: root

    title: "Please choose a project folder"

    onAccepted: {
        if (typeof mcAppManager.openProjectFromPath !== "function")
            return
        const folder = String(root.selectedFolder)
        let reason = ""
        const noteReason = message => {
            if (reason === "")
                reason = String(message)
        }
        mcAppManager.projectOpenFailed.connect(noteReason)
        const opened = mcAppManager.openProjectFromPath(Strings.urlToPath(folder))
        mcAppManager.projectOpenFailed.disconnect(noteReason)
        if (!opened)
            globalWarningDialog.openWithMessage(reason !== "" ? reason : "Failed to open project from path: " + folder)
    }
}
