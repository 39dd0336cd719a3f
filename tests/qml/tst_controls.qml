import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"

TestWindowRoot {
    id: root

    McEditableText {
        id: editable
        x: 10
        y: 10
        width: 200
        height: 30
        text: "take_1"
    }

    McSpinBox {
        id: spin
        x: 10
        y: 60
        width: 160
        height: 40
        from: 2
        to: 12
        value: 2
    }

    McComboBox {
        id: combo
        x: 10
        y: 120
        width: 200
        height: 40
        textRole: "displayName"
    }

    Component {
        id: textControls
        Column {
            property alias plainText: plainText
            property alias sizedText: sizedText
            McText { id: plainText; text: "a" }
            McText { id: sizedText; text: "b"; fontSize: 9 }
            McLabel { objectName: "label"; text: "c" }
            McLabelLong { objectName: "labelLong"; text: "d" }
            McCheckBox { objectName: "checkBox"; text: "e" }
            McRoundButton { objectName: "roundButton"; text: "f" }
            McComboBox { objectName: "comboBox"; model: ["g"] }
            McSpinBox { objectName: "spinBox" }
        }
    }

    SignalSpy {
        id: confirmedSpy
        target: editable
        signalName: "textConfirmed"
    }

    SignalSpy {
        id: canceledSpy
        target: editable
        signalName: "editingCanceled"
    }

    TestCase {
        name: "EditableText"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            editable.text = "take_1"
            editable.validationFunction = candidate => candidate.length > 0
            confirmedSpy.clear()
            canceledSpy.clear()
        }

        function cleanup() {
            editable.cancelEditing()
        }

        function startByClick() {
            mouseClick(editable)
            verify(editable.editing)
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }

        function test_clickSelectsAll() {
            mouseClick(editable)
            verify(editable.editing)
            compare(editable.editText, "take_1")
            // Typing replaces the whole selected text.
            typeText("x")
            compare(editable.editText, "x")
        }

        function test_keys_data() {
            return [
                {tag: "Return confirms a changed valid name", typed: "_2", key: Qt.Key_Return,
                    confirmed: ["take_1_2"], canceled: 0},
                {tag: "Enter works as Return", typed: "-b", key: Qt.Key_Enter, confirmed: ["take_1-b"], canceled: 0},
                {tag: "Return on an unchanged name says nothing", typed: "", key: Qt.Key_Return,
                    confirmed: [], canceled: 0},
                {tag: "a blank cannot be typed", typed: " ", key: Qt.Key_Return, confirmed: [], canceled: 0},
                {tag: "other signs cannot be typed", typed: ".#/*", key: Qt.Key_Return, confirmed: [], canceled: 0},
                {tag: "letters digits _ and - can", typed: "Ab9_-", key: Qt.Key_Return,
                    confirmed: ["take_1Ab9_-"], canceled: 0},
                {tag: "Escape reverts", typed: "_9", key: Qt.Key_Escape, confirmed: [], canceled: 1},
                {tag: "rejected name is put back", typed: "_bad", key: Qt.Key_Return, confirmed: [], canceled: 0,
                    reject: "take_1_bad"},
            ]
        }

        function test_keys(data) {
            if (data.reject)
                editable.validationFunction = candidate => candidate !== data.reject
            mouseClick(editable)
            keyClick(Qt.Key_End)
            typeText(data.typed)
            keyClick(data.key)
            verify(!editable.editing)
            // The hidden input lets the keys go: the window's shortcuts (Space, Left, Right) work again.
            verify(!findChild(editable, "nameInput").activeFocus)
            compare(confirmedSpy.count, data.confirmed.length)
            if (data.confirmed.length > 0)
                compare(confirmedSpy.signalArguments[0][0], data.confirmed[0])
            compare(canceledSpy.count, data.canceled)
            // The shown text is the owner's: it changes only when the owner takes the new name.
            compare(editable.text, "take_1")
            compare(editable.editText, "take_1")
        }

        function test_rejectedNameIsRedWhileTyped() {
            editable.validationFunction = candidate => candidate.length <= 7
            mouseClick(editable)
            keyClick(Qt.Key_End)
            keyClick("a")
            verify(!editable.showsInvalid) // "take_1a": 7 characters
            keyClick("b")
            verify(editable.showsInvalid)
            const input = findChild(editable, "nameInput")
            compare(input.color, Qt.color("red"))
            keyClick(Qt.Key_Backspace)
            verify(!editable.showsInvalid)
            verify(input.color !== Qt.color("red"))
        }

        // An unchanged text is not marked, even when the check would refuse it.
        function test_startTextIsNeverRed() {
            editable.text = ""
            mouseClick(editable)
            verify(!editable.showsInvalid)
            keyClick("a")
            keyClick(Qt.Key_Backspace)
            verify(!editable.showsInvalid)
        }

        function test_focusLossCancels() {
            mouseClick(editable)
            keyClick("z")
            spin.forceActiveFocus()
            verify(!editable.editing)
            compare(canceledSpy.count, 1)
            compare(confirmedSpy.count, 0)
        }
    }

    // A check that throws refuses the name (and says so in the log) instead of breaking the field.
    TestCase {
        name: "EditableTextBrokenCheck"
        when: windowShown

        function test_throwingCheckRefuses() {
            editable.text = "take_1"
            confirmedSpy.clear()
            editable.validationFunction = candidate => { throw new Error("broken check") }
            mouseClick(editable)
            keyClick(Qt.Key_End)
            keyClick("x")
            verify(editable.showsInvalid)
            keyClick(Qt.Key_Return)
            compare(confirmedSpy.count, 0)
            verify(!editable.editing)
            editable.validationFunction = candidate => candidate.length > 0
        }
    }

    TestCase {
        name: "SpinBox"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            spin.value = 2
        }

        function test_stepSquaresOnlyWhileHovered() {
            mouseMove(root, 700, 500)
            verify(!spin.up.indicator.visible)
            verify(!spin.down.indicator.visible)
            mouseMove(spin, spin.width / 2, spin.height / 2)
            tryVerify(() => spin.hovered)
            verify(spin.up.indicator.visible)
            verify(spin.down.indicator.visible)
            // Half the box's height, at its right edge, "+" above "-".
            compare(spin.up.indicator.height, spin.height / 2)
            compare(spin.up.indicator.x + spin.up.indicator.width, spin.width)
            verify(spin.up.indicator.y < spin.down.indicator.y)
            mouseClick(spin, spin.width - 5, 5)
            compare(spin.value, 3)
            mouseClick(spin, spin.width - 5, spin.height - 5)
            compare(spin.value, 2)
            mouseMove(root, 700, 500)
            tryVerify(() => !spin.hovered)
            verify(!spin.up.indicator.visible)
        }

        function test_returnEndsEditingAndDropsFocus() {
            mouseDoubleClickSequence(spin.contentItem)
            verify(spin.contentItem.activeFocus)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick("7")
            keyClick(Qt.Key_Return)
            compare(spin.value, 7)
            verify(!spin.activeFocus)
            verify(!spin.contentItem.activeFocus)
        }

        function test_valueStaysInRange() {
            spin.forceActiveFocus()
            spin.contentItem.selectAll()
            keyClick("9")
            keyClick("9")
            keyClick(Qt.Key_Return)
            verify(spin.value <= 12)
        }
    }

    TestCase {
        name: "ComboBox"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
        }

        function cleanup() {
            combo.popup.close()
            tryVerify(() => !combo.popup.visible)
        }

        function makeModel(n) {
            const m = []
            for (let i = 0; i < n; ++i)
                m.push({displayName: "Model " + i})
            return m
        }

        function test_popupHeight_data() {
            return [
                {tag: "few rows: as high as the content", rows: 3, maxVisible: 10},
                {tag: "many rows: maxVisibleItems rows", rows: 30, maxVisible: 4},
                {tag: "no row: 1.2 rows", rows: 0, maxVisible: 10},
            ]
        }

        function test_popupHeight(data) {
            combo.maxVisibleItems = data.maxVisible
            combo.model = makeModel(data.rows)
            combo.popup.open()
            tryVerify(() => combo.popup.opened)
            const content = combo.popup.contentItem.implicitHeight + combo.popup.topPadding
                    + combo.popup.bottomPadding
            const expected = Math.max(Math.min(data.maxVisible * combo.height, content), 1.2 * combo.height)
            compare(combo.popup.height, expected)
            if (data.rows === 30)
                compare(combo.popup.height, 4 * combo.height)
            if (data.rows === 0)
                compare(combo.popup.height, 1.2 * combo.height)
        }

        function test_entriesFromMapsAndCurrentIsDemiBold() {
            combo.model = makeModel(3)
            combo.currentIndex = 1
            compare(combo.displayText, "Model 1")
            combo.popup.open()
            tryVerify(() => combo.popup.opened)
            const list = combo.popup.contentItem
            tryVerify(() => list.itemAtIndex(2) !== null)
            compare(list.itemAtIndex(0).text, "Model 0")
            compare(list.itemAtIndex(1).font.weight, Font.DemiBold)
            compare(list.itemAtIndex(0).font.weight, Font.Normal)
        }
    }

    TestCase {
        name: "FontSizes"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
        }

        // The test runs with VORN_FONT_SIZE_NORMAL=14: every control on the normal size follows it.
        function test_normalSizeFollowsFontConfig() {
            compare(FontConfig.FONT_SIZE_NORMAL, "14")
            const c = createTemporaryObject(textControls, root)
            compare(c.plainText.font.pointSize, 14)
            compare(c.sizedText.font.pointSize, 9)
            for (const name of ["label", "labelLong", "checkBox", "roundButton", "comboBox", "spinBox"])
                compare(findChild(c, name).font.pointSize, 14, name)
            compare(findChild(editable, "nameLabel").font.pointSize, 14)
        }
    }
}
