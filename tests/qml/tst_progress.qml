import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"

TestWindowRoot {
    id: root

    McProgressBar {
        id: bar
    }

    McProgressDialog {
        id: dialog
        parent: root
        width: 300
        height: 70
    }

    TestCase {
        name: "ProgressBar"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            bar.visible = true
        }

        function cleanup() {
            bar.visible = false
            bar.progress = 0
        }

        // Drives the creeping timer one tick at a time.
        function tick(n) {
            for (let i = 0; i < n; ++i) {
                if (!bar.creepTimer.running)
                    return
                bar.creepTimer.triggered()
            }
        }

        function test_creep_data() {
            return [
                {tag: "from 10 creeps 5 points", progress: 10, shownAtOnce: 10, stopsAt: 15},
                {tag: "from 93 stops at 95", progress: 93, shownAtOnce: 93, stopsAt: 95},
                {tag: "95 does not creep", progress: 95, shownAtOnce: 95, stopsAt: 95},
                {tag: "100 does not creep", progress: 100, shownAtOnce: 100, stopsAt: 100},
            ]
        }

        function test_creep(data) {
            bar.progress = data.progress
            compare(bar.shownProgress, data.shownAtOnce)
            compare(bar.targetProgress, Math.min(data.progress + 5, 95))
            compare(bar.creepTimer.interval, 2000)
            verify(bar.creepTimer.running)
            tick(20)
            compare(bar.shownProgress, data.stopsAt)
            verify(!bar.creepTimer.running)
        }

        function test_realUpdateRestartsFromRealValue() {
            bar.progress = 40
            tick(3)
            compare(bar.shownProgress, 43)
            bar.progress = 41 // below what was shown: the real value wins
            compare(bar.shownProgress, 41)
            compare(bar.targetProgress, 46)
            verify(bar.creepTimer.running)
        }

        function test_hiddenBarDoesNotCreep() {
            bar.visible = false
            bar.progress = 20
            compare(bar.shownProgress, 20)
            verify(!bar.creepTimer.running)
            bar.visible = true
            verify(bar.creepTimer.running)
        }

        function test_label() {
            bar.progressName = "Importing"
            bar.progress = 7
            const label = findChild(bar, "progressLabel")
            compare(label.text, "Importing 7%")
        }
    }

    TestCase {
        name: "ProgressDialog"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
        }

        function test_startUpdateStop() {
            const b = dialog.progressBar
            dialog.start("Importing videos...")
            tryVerify(() => dialog.opened)
            verify(b.visible)
            compare(b.progress, 1)
            compare(b.shownProgress, 1)
            verify(dialog.modal)
            compare(dialog.closePolicy, Popup.NoAutoClose)

            dialog.update(60, "Copying cam01.mp4")
            compare(b.progressName, "Copying cam01.mp4")
            compare(b.shownProgress, 60)
            b.creepTimer.triggered()
            compare(b.shownProgress, 61)

            dialog.stop()
            verify(!b.visible)
            compare(b.progress, 1)
            verify(!b.creepTimer.running)
            tryVerify(() => !dialog.visible)
        }

        // A second run starts at 1 %, not at what the bar had crept to after the first one stopped.
        function test_restartShowsOnePercent() {
            const b = dialog.progressBar
            dialog.start("first")
            dialog.update(30, "a")
            dialog.stop()
            dialog.start("second")
            compare(b.shownProgress, 1)
            verify(b.creepTimer.running)
            dialog.stop()
            tryVerify(() => !dialog.visible)
        }
    }
}
