import QtQuick
import QtTest
import Zoroz 1.0
import "qrc:/qml"

// The take videos panel over the real project manager: header and hint follow the loaded take, the
// type selector retypes the take, and the video line's texts.
Item {
    id: scene

    readonly property real gFontPointSizeTiny: Number(FontConfig.FONT_SIZE_TINY)
    readonly property real gFontPointSizeSmall: Number(FontConfig.FONT_SIZE_SMALL)
    readonly property real gFontPointSize: Number(FontConfig.FONT_SIZE_NORMAL)
    readonly property real gFontPointSizeMedium: Number(FontConfig.FONT_SIZE_MEDIUM)
    readonly property real gFontPointSizeLarge: Number(FontConfig.FONT_SIZE_LARGE)

    width: 500
    height: 600

    WarningDialog {
        id: globalWarningDialog
    }

    McProgressDialog {
        id: gProgressDialog
    }

    TakeVideosView {
        id: view
        anchors.fill: parent
        progressDialog: gProgressDialog
        warningDialog: globalWarningDialog
    }

    TestCase {
        name: "TakeVideosView"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            mcProjectManager.closeTake()
        }

        function test_loadedTakeHeaderAndHint() {
            const take = mcProjectManager.createTake({
                                                         "takeName": "empty",
                                                         "takeType": "Action"
                                                     })
            verify(!view.isTakeLoaded)
            verify(!view.emptyHint.visible, "no hint without a loaded take")
            mcProjectManager.loadTake(take.takeId)
            verify(view.isTakeLoaded)
            compare(view.takeName, "empty")
            compare(view.typeSelector.currentText, "Action")
            verify(view.typeSelector.enabled)
            verify(view.emptyHint.visible)
            compare(view.emptyHint.text, "Drag & drop videos to import into this Take")

            // Choosing "Calibration" retypes the take.
            view.typeSelector.currentIndex = 0
            view.typeSelector.activated(0)
            compare(String(take.takeType), "Extrinsic")
            compare(view.typeSelector.currentText, "Calibration")

            mcProjectManager.closeTake()
            verify(!view.isTakeLoaded)
            compare(view.takeName, "")
            verify(!view.emptyHint.visible)
            mcProjectManager.removeTake(take.takeId)
        }

        // The panel shows the loaded take's name as it is now, also after a rename.
        function test_followsRenameOfLoadedTake() {
            const take = mcProjectManager.createTake({
                                                         "takeName": "before",
                                                         "takeType": "Action"
                                                     })
            mcProjectManager.loadTake(take.takeId)
            compare(view.takeName, "before")
            verify(mcProjectManager.project.renameTake(take.takeId, "after"))
            compare(view.takeName, "after")
            compare(findChild(view, "takeNameLabel").text, "after")
            mcProjectManager.closeTake()
            compare(view.takeName, "")
            mcProjectManager.removeTake(take.takeId)
        }

        function test_videoLine_data() {
            return [{
                        "tag": "30 fps, 3 s",
                        "fps": 30,
                        "ms": 3000,
                        "res": {
                            "w": 1920,
                            "h": 1080
                        },
                        "text": "FPS: 30.00 | Duration: 00:03 | 1920x1080"
                    }, {
                        "tag": "29.97 fps, 2 min 5.9 s",
                        "fps": 29.97,
                        "ms": 125900,
                        "res": {
                            "w": 1280,
                            "h": 720
                        },
                        "text": "FPS: 29.97 | Duration: 02:05 | 1280x720"
                    }, {
                        "tag": "unreadable file",
                        "fps": 0,
                        "ms": 0,
                        "res": {
                            "w": 0,
                            "h": 0
                        },
                        "text": "FPS: 0.00 | Duration: 00:00 | 0x0"
                    }]
        }

        function test_videoLine(data) {
            compare(view.videoInfoText(data.fps, data.ms, data.res), data.text)
        }

        function test_calibrationSquare_data() {
            return [{
                        "tag": "intrinsic",
                        "state": "Intrinsic",
                        "color": "yellow",
                        "tip": "Intrinsic calibration is completed."
                    }, {
                        "tag": "extrinsic",
                        "state": "Extrinsic",
                        "color": "green",
                        "tip": "The cameras are fully calibrated."
                    }, {
                        "tag": "empty",
                        "state": "Empty",
                        "color": "red",
                        "tip": "Calibration has not been performed."
                    }]
        }

        function test_calibrationSquare(data) {
            compare(view.calibColor(data.state), data.color)
            compare(view.calibTooltip(data.state), data.tip)
        }
    }
}
