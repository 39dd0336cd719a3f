import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"

// The sign-in dialog and the uploads list, on the application's real cloud service and uploader.
Item {
    id: scene
    width: 1200
    height: 800

    Component {
        id: authDialog
        McAuthDialog {}
    }
    Component {
        id: uploadView
        ProjectVideosUploadView {
            anchors.fill: parent
        }
    }
    ListModel {
        id: rows
        ListElement { videoId: "walk_cam01"; progress: 7; status: "Uploading" }
        ListElement { videoId: "walk_cam02"; progress: 0; status: "Queued" }
    }

    TestCase {
        name: "CloudViews"
        when: windowShown

        function findChild(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const kids = item.children !== undefined ? item.children : []
            for (let i = 0; i < kids.length; ++i) {
                const found = findChild(kids[i], name)
                if (found)
                    return found
            }
            if (item.contentItem && item.contentItem !== item) {
                const inContent = findChild(item.contentItem, name)
                if (inContent)
                    return inContent
            }
            return null
        }

        function cleanup() {
            mcCloudService.cancelAuth()
            tryCompare(mcCloudService, "isRunning", false, 20000)
        }

        // Cancel during the count-down: the timer stops and the sign-in ends before any browser opens.
        function test_cancelDuringCountdown() {
            const dialog = createTemporaryObject(authDialog, scene)
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(dialog.message, "Opening browser for authentication in 2 seconds...")
            verify(mcCloudService.isRunning)
            const cancel = findChild(dialog.footer, "authCancelButton")
            verify(cancel.visible)
            mouseClick(cancel)
            tryCompare(dialog, "visible", false)
            tryCompare(mcCloudService, "isRunning", false, 20000)
            wait(1500) // past the count-down: the message stays where the cancel left it
            compare(dialog.currentCountdownTime, 2)
        }

        function test_countdownThenError() {
            const dialog = createTemporaryObject(authDialog, scene)
            dialog.open()
            tryCompare(dialog, "message", "Opening browser for authentication in 1 seconds...", 3000)
            mcCloudService.cancelAuth()
            // The service's failure signal, as a failed token exchange sends it.
            mcCloudService.authError("Failed to refresh access token")
            compare(dialog.message, "Authentication error: Failed to refresh access token")
            compare(String(dialog.messageColor), String(Qt.color("red")))
            verify(!findChild(dialog.footer, "authCancelButton").visible)
            verify(findChild(dialog.footer, "authOkButton").visible)
            verify(!findChild(dialog.footer, "authHelpButton").visible)
            wait(1500)
            compare(dialog.message, "Authentication error: Failed to refresh access token") // timer stopped
            mouseClick(findChild(dialog.footer, "authOkButton"))
            tryCompare(dialog, "visible", false)
        }

        function test_uploadRows() {
            const view = createTemporaryObject(uploadView, scene)
            const list = findChild(view, "uploadsList")
            compare(list.model, mcVideosUploader.uploadsModel)
            list.model = rows
            waitForRendering(view)
            const first = findChild(list.contentItem, "uploadRow_walk_cam01")
            const second = findChild(list.contentItem, "uploadRow_walk_cam02")
            compare(findChild(first, "uploadProgressText").text, "Uploading 07 %")
            verify(findChild(first, "uploadProgressBar").visible)
            compare(findChild(first, "uploadProgressBar").value, 7)
            compare(findChild(second, "uploadProgressText").text, "Uploading 00 %")
            verify(!findChild(second, "uploadProgressBar").visible)
        }
    }
}
