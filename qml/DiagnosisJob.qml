import QtQuick
import QtQuick.Dialogs

// One diagnosis export: asks for the folder, runs the export with the progress dialog up and shows the
// result. The main window makes one at a time and destroys it on `finished`.
Item {
    id: root

    property string takeId: ""
    signal finished
    readonly property alias folderDialog: folderDialog

    function start() {
        folderDialog.currentFolder = mcAppManager.getDefaultDiagnosticDirUri()
        folderDialog.open()
    }

    visible: false

    FolderDialog {
        id: folderDialog
        options: FolderDialog.DontUseNativeDialog
        modality: Qt.ApplicationModal
        onAccepted: mcProjectManager.generateDiagnosticData(root.takeId, String(folderDialog.currentFolder), true)
        onRejected: root.finished()
    }

    Connections {
        target: typeof mcProjectManager !== "undefined" ? mcProjectManager : null
        ignoreUnknownSignals: true
        function onDiagnosisGenProgressUpdated(status, progress, msg) {
            if (status === "Started")
                gProgressDialog.start("Generating diagnosis data...")
            else
                gProgressDialog.update(progress, msg)
        }
        function onDiagnosisGenCompleted(success, filePath, error) {
            gProgressDialog.stop()
            if (success)
                Qt.openUrlExternally(mcFileUtil.getPathUri(mcFileUtil.getPathParent(filePath)))
            showDiagnosisGenResultMsg(success, filePath, error)
            root.finished()
        }
    }
}
