import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"

// The camera models dialog over the real catalogue: the rows and the selected model's details, a user
// model file that did not load shown with its reason, and imports from a folder, made and refused.
Item {
    id: scene

    width: 1600
    height: 900

    McCameraModelsDialog {
        id: dialog
    }

    Component {
        id: dialogComponent
        McCameraModelsDialog {}
    }

    TestCase {
        name: "CameraModelsDialog"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
        }

        function test_listsModelsAndTheUnreadableOne() {
            const dialog = createTemporaryObject(dialogComponent, scene)
            dialog.open()
            tryVerify(() => dialog.opened)
            compare(dialog.width, scene.width * 0.35)
            compare(dialog.height, scene.height * 0.5)
            const list = dialog.modelList
            verify(list.count > 1)
            compare(dialog.selectedIndex, 0, "the first model selected")
            compare(dialog.cameraModelList.selectedCameraName, list.model.data(list.model.index(0, 0), Qt.UserRole + 1))
            // A click selects a row.
            const row = findChild(list, "cameraModelRow_1")
            verify(row)
            mouseClick(row, 10, 20)
            compare(dialog.selectedIndex, 1)
            compare(findChild(dialog.contentItem, "selectedCameraName").text, dialog.cameraModelList.selectedCameraName)
            verify(findChild(dialog.contentItem, "selectedCameraResolution").text.indexOf("x") > 0)
            // The unreadable user file with its reason.
            const name = findChild(dialog.contentItem, "unreadableModelName")
            verify(name)
            compare(name.text, "broken_rig.h5")
            verify(findChild(dialog.contentItem, "unreadableModelReason").text.indexOf("Cannot be read: ") === 0)
            // Pressing outside does not close it; "Close" does.
            mouseClick(scene, 5, 5)
            verify(dialog.visible)
            dialog.close()
            tryVerify(() => !dialog.visible)
        }

        function test_importFolder() {
            const before = dialog.modelList.count
            verify(testFiles.writeText("calibs/studio_rig/cam01.yaml", "not: [a calibration"))
            const url = testFiles.folderUrl("calibs/studio_rig")
            verify(dialog.importFolder(url))
            compare(dialog.modelList.count, before + 1)
            compare(dialog.selectedIndex, before)
            compare(dialog.cameraModelList.selectedCameraName, "studio_rig")
            compare(dialog.importMessage, "Imported studio_rig.")
            verify(!dialog.importFailed)
            // The same name again is refused with the reason, and nothing is added.
            verify(!dialog.importFolder(url))
            verify(dialog.importFailed)
            compare(dialog.importMessage, "A camera model named studio_rig exists already.")
            compare(dialog.modelList.count, before + 1)
            verify(!dialog.importFolder(testFiles.folderUrl("calibs/studio_rig") + "/cam01.yaml"))
            verify(dialog.importMessage.indexOf("is not a folder.") > 0)
        }
    }
}
