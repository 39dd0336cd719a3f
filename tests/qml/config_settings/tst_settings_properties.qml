// The settings objects as the take panels use them from QML.
import QtQuick
import QtTest
import Zoroz 1.0

TestCase {
    name: "SettingsProperties"

    Component {
        id: extrinsicComponent
        McExtrinsicSettings {}
    }
    Component {
        id: actionComponent
        McActionSettings {}
    }
    SignalSpy {
        id: timesSpy
        signalName: "actionTimesChanged"
    }

    function test_extrinsicDefaults() {
        var s = createTemporaryObject(extrinsicComponent, this)
        compare(s.calibObjectType, "Human")
        fuzzyCompare(s.humanSubjectHeight, 1.7, 1e-12)
        compare(s.isSyncVideoWithClaps, true)
        compare(s.firstClapStartTimeSeconds, 0)
        compare(s.lastClapEndTimeSeconds, 5)
        compare(s.actionDurationMs, 0)
        compare(s.actionDurationText, "00:00")
    }

    function test_extrinsicWrites() {
        var s = createTemporaryObject(extrinsicComponent, this)
        timesSpy.target = s
        timesSpy.clear()
        // The height spin box writes centimetres / 100.
        s.humanSubjectHeight = 182 / 100
        fuzzyCompare(s.humanSubjectHeight, 1.82, 1e-12)
        s.calibObjectType = "Human"
        compare(s.calibObjectType, "Human")
        s.isSyncVideoWithClaps = false
        compare(s.isSyncVideoWithClaps, false)
        s.firstClapStartTimeSeconds = 2
        s.lastClapEndTimeSeconds = 9
        compare(timesSpy.count, 0)
        s.actionStartTimeSeconds = 10
        s.actionEndTimeSeconds = 75
        compare(timesSpy.count, 2)
        s.actionEndTimeSeconds = 75
        compare(timesSpy.count, 2)
        compare(s.firstClapStartTimeSeconds, 2)
        compare(s.lastClapEndTimeSeconds, 9)
        compare(s.actionDurationMs, 65000)
        compare(s.actionDurationText, "01:05")
    }

    function test_actionFromQml() {
        var s = createTemporaryObject(actionComponent, this)
        compare(s.actionTakeMode, "Zoroz")
        s.zorozModel = "m1"
        compare(s.zorozModel, "m1")
        s.numActors = 2
        s.addTrackConfig("1")
        compare(s.actionTakeMode, "ZorozUseActorProfile")
        compare(s.getTrackConfigIds(), [0])
        s.setTrackConfigCamBox(0, "cam01", {"nx": 0.25, "ny": 0.1, "nw": 0.5, "nh": 0.8})
        var b = s.getTrackConfigCamBBox(0, "cam01")
        compare(b.nx, 0.25)
        compare(b.nh, 0.8)
        compare(s.getTrackConfigCamBBox(0, "cam02"), null)
        compare(s.isTrackConfigValid(0), true)
        compare(s.getTrackConfigsCamBBoxes("cam01")[0].trackId, 0)
        compare(s.getRigProps().name, "vorn_ka")
    }
}
