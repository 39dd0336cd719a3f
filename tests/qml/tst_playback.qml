import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"
import "qrc:/qml/PlayTime.js" as PlayTime
import "qrc:/qml/CameraGrid.js" as CameraGrid

// The play controller bar's texts and timeline, the camera grid's cells and the time boxes' rules.
TestWindowRoot {
    id: root

    McPlayControllerBar {
        id: bar
        x: 0
        y: 100
        width: 600
        height: 35
    }

    McTimeBoxPair {
        id: pair
        x: 0
        y: 200
        width: 600
        height: 80
        checked: true
        firstTitleText: "First clap start time"
        secondTitleText: "Last clap end time"
    }

    SignalSpy {
        id: firstSpy
        target: pair
        signalName: "firstTotalSecondsChanged"
    }
    SignalSpy {
        id: secondSpy
        target: pair
        signalName: "secondTotalsSecondsChanged"
    }

    TestCase {
        name: "Playback"
        when: windowShown

        function test_timeTexts_data() {
            return [
                { tag: "1 s at 30 fps", ms: 1000, step: 1000 / 30, time: "00:01.00", frame: "0000030" },
                { tag: "truncated hundredths", ms: 61239.9, step: 1000 / 30, time: "01:01.23", frame: "0001837" },
                { tag: "zero", ms: 0, step: 16, time: "00:00.00", frame: "0000000" },
                { tag: "frame rounds to nearest", ms: 50, step: 1000 / 30, time: "00:00.05", frame: "0000002" }
            ]
        }
        function test_timeTexts(data) {
            bar.frameStep = data.step
            bar.currentTime = data.ms
            compare(bar.currentTimeText, data.time)
            compare(bar.currentFrameText, data.frame)
            compare(PlayTime.timeText(data.ms), data.time)
        }

        function test_timelineWithoutDurationIgnoresClicksAndHidesPlayHead() {
            bar.isActive = true
            bar.totalTime = 0
            verify(!findChild(bar, "playHead").visible)
            bar.clickTimeline(100)
            compare(mcSyncMediaPlayer.isSeeking, false)
            mouseMove(bar.timeline, 50, 5)
            verify(!bar.tipShown)
            bar.totalTime = 10000
            verify(findChild(bar, "playHead").visible)
            mouseMove(bar.timeline, bar.timeline.width / 2, 5)
            tryVerify(() => bar.tipShown)
            compare(bar.hoveredTime, 5000)
            compare(bar.tipText, "00:05.00 | " + Math.round(5000 / bar.frameStep))
            bar.totalTime = 0
        }

        function test_cellSizes_data() {
            // Width 1200, height 900.
            return [
                { tag: "0", n: 0, w: 395, h: 295 },
                { tag: "1", n: 1, w: 1195, h: 895 },
                { tag: "2 wide", n: 2, w: 595, h: 895 },
                { tag: "3", n: 3, w: 595, h: 445 },
                { tag: "4: two by two", n: 4, w: 595, h: 445 },
                { tag: "5: two by three", n: 5, w: 595, h: 295 },
                { tag: "6", n: 6, w: 595, h: 295 },
                { tag: "7: three by three", n: 7, w: 395, h: 295 },
                { tag: "12", n: 12, w: 395, h: 220 },
                { tag: "13", n: 13, w: 395, h: 175 }
            ]
        }
        function test_cellSizes(data) {
            const c = CameraGrid.cellSize(data.n, 1200, 900)
            compare(c.width, data.w)
            compare(c.height, data.h)
        }

        function test_twoViewsSplitTheLongerSide() {
            const c = CameraGrid.cellSize(2, 600, 900)
            compare(c.width, 595)
            compare(c.height, 445)
        }

        function typeInto(box, minutes, seconds) {
            box.minutesBox.value = minutes
            box.minutesBox.valueModified()
            box.secondsBox.value = seconds
            box.secondsBox.valueModified()
        }

        function test_clapPairRules() {
            pair.upperLimitTimeSeconds = -1
            pair.setFirstTotalSeconds(10)
            pair.setSecondTotalSeconds(20)
            firstSpy.clear()
            secondSpy.clear()
            // A start of 25 s with an end of 20 s goes back to the previous start.
            pair.firstBox.secondsBox.value = 25
            pair.firstBox.secondsBox.valueModified()
            compare(pair.firstBox.getTotalSeconds(), 10)
            compare(firstSpy.signalArguments[firstSpy.count - 1][0], 10)
            // An end of 5 s with a start of 10 s becomes 11 s.
            pair.secondBox.secondsBox.value = 5
            pair.secondBox.secondsBox.valueModified()
            compare(pair.secondBox.getTotalSeconds(), 11)
            compare(secondSpy.signalArguments[secondSpy.count - 1][0], 11)
            // With a limit of 12 s an end of 15 s becomes 12 s.
            pair.upperLimitTimeSeconds = 12
            pair.secondBox.secondsBox.value = 15
            pair.secondBox.secondsBox.valueModified()
            compare(pair.secondBox.getTotalSeconds(), 12)
            // The boxes follow the toggle.
            verify(pair.firstBox.minutesBox.enabled)
            pair.checked = false
            verify(!pair.firstBox.minutesBox.enabled)
            pair.checked = true
        }
    }
}
