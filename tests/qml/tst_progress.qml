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

        // A caller that stops the dialog as soon as it has opened.
        property bool stopWhenOpened: false
        property bool stoppedWhenOpened: false
        onOpened: {
            if (stopWhenOpened) {
                stopWhenOpened = false
                stop()
                stoppedWhenOpened = true
            }
        }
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

        // Whatever the timing of the calls, the last of start() and stop() decides how the dialog ends:
        // a stop() during the fade-in (a short import), a start() during the fade-out, or both at once.
        // "fade-in" and "fade-out" wait until that fade has visibly begun.
        function test_lastCallDecides_data() {
            return [
                {tag: "stop in the same tick", calls: ["start", "stop"]},
                {tag: "stop during the fade-in", calls: ["start", "fade-in", "stop"]},
                {tag: "stop after the fade-in", calls: ["start", "opened", "stop"]},
                {tag: "start during the fade-out", calls: ["start", "opened", "stop", "fade-out", "start"]},
                {tag: "start in the tick of the stop", calls: ["start", "opened", "stop", "start"]},
                {tag: "stop, start, stop during the fade-in", calls: ["start", "fade-in", "stop", "start", "fade-in", "stop"]},
                {tag: "start again after closing", calls: ["start", "stop", "closed", "start"]},
                {tag: "stop from the opened signal", calls: ["stop on opened", "start", "stopped on opened"]},
            ]
        }

        function test_lastCallDecides(data) {
            let last = ""
            dialog.stoppedWhenOpened = false
            for (const c of data.calls) {
                if (c === "start" || c === "stop") {
                    dialog[c]("Importing")
                    last = c
                } else if (c === "fade-in") {
                    tryVerify(() => dialog.opacity > 0.05 && dialog.opacity < 0.95, 5000, "fading in")
                } else if (c === "fade-out") {
                    tryVerify(() => dialog.opacity < 0.95 && dialog.opacity > 0.05, 5000, "fading out")
                } else if (c === "opened") {
                    tryVerify(() => dialog.opened && dialog.opacity === 1, 5000, "opened")
                } else if (c === "closed") {
                    tryVerify(() => !dialog.visible, 5000, "closed")
                } else if (c === "stop on opened") {
                    dialog.stopWhenOpened = true
                } else if (c === "stopped on opened") {
                    tryVerify(() => dialog.stoppedWhenOpened, 5000, "stopped from the opened signal")
                    last = "stop"
                }
            }
            if (last === "start") {
                tryVerify(() => dialog.opened && dialog.opacity === 1, 5000, "ends open")
                verify(dialog.progressBar.visible)
                dialog.stop()
            }
            tryVerify(() => !dialog.visible && !dialog.opened, 5000, "ends closed")
            // The next run shows the whole fade-in again, from nothing.
            dialog.start("next")
            compare(dialog.opacity, 0)
            verify(dialog.visible)
            tryVerify(() => dialog.opacity === 1, 5000, "faded in")
            dialog.stop()
            tryVerify(() => !dialog.visible, 5000)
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
