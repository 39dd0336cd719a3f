import QtQuick
import "Strings.js" as Strings
import QtQuick.Dialogs

// Chooses the folder that the import dialog scans.
FolderDialog {
    id: root
    objectName: "importFolderSelectDialog"

    // The import dialog that the chosen folder goes to.
    property var importDialog: null

    title: "Please choose an import folder"
    options: FolderDialog.DontUseNativeDialog
    modality: Qt.ApplicationModal

    onAccepted: {
        if (!importDialog)
            return
        importDialog.importFolder = Strings.urlToPath(String(root.selectedFolder))
        importDialog.open()
    }
    onRejected: {
        if (importDialog)
            importDialog.close()
    }
}
