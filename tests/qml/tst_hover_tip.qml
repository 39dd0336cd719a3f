import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"

// The hover tip over a control: shown while the pointer is over it (and only while `when` holds and
// there is a text), and the control under it keeps its own hover and its clicks.
Item {
    id: scene
    width: 400
    height: 300

    property bool allowed: true

    McRoundIconButton {
        id: button
        x: 50
        y: 50
        width: 40
        height: 40
        McHoverTip {
            id: tip
            when: scene.allowed
            text: "Delete Take"
        }
    }

    McRoundIconButton {
        id: offButton
        x: 200
        y: 50
        width: 40
        height: 40
        enabled: false
        McHoverTip {
            id: offTip
            text: "No calibration data available"
        }
    }

    SignalSpy {
        id: clicks
        target: button
        signalName: "clicked"
    }

    TestCase {
        name: "HoverTip"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
            mouseMove(scene, 300, 250)
            tryVerify(() => !tip.hovered)
            scene.allowed = true
            clicks.clear()
        }

        function test_showsWhileHovered() {
            mouseMove(button, 20, 20)
            tryVerify(() => tip.hovered)
            verify(button.hovered)
            tryVerify(() => tip.ToolTip.toolTip.visible)
            compare(tip.ToolTip.toolTip.text, "Delete Take")
            mouseMove(scene, 300, 250)
            tryVerify(() => !tip.ToolTip.toolTip.visible)
        }

        function test_whenFalseHides() {
            scene.allowed = false
            mouseMove(button, 20, 20)
            tryVerify(() => tip.hovered)
            verify(!tip.ToolTip.visible)
        }

        // A disabled control still tells why it is off.
        function test_showsOverDisabledControl() {
            mouseMove(offButton, 20, 20)
            tryVerify(() => offTip.hovered)
            tryVerify(() => offTip.ToolTip.toolTip.visible)
            compare(offTip.ToolTip.toolTip.text, "No calibration data available")
        }

        function test_clicksReachTheControl() {
            mouseClick(button, 20, 20)
            compare(clicks.count, 1)
        }
    }
}
