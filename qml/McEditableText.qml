import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A name shown as grey text that becomes an input field on click. Only letters, digits, "_" and "-"
// can be typed. Return confirms a changed, valid text through textConfirmed(); an invalid one is put
// back. Escape, or leaving the field, puts the old text back and reports editingCanceled(). The
// owner decides whether to take the new text: `text` is not changed here.
Item {
    id: root

    property string text
    property real fontSize: -1
    // Judges a candidate text; the default refuses only an empty one.
    property var validationFunction: function (candidate) {
        return candidate.length > 0
    }
    readonly property bool editing: d.editing
    // The text being typed and whether it is shown as rejected (for the owner and the tests).
    readonly property alias editText: input.text
    readonly property bool showsInvalid: d.editing && input.text !== d.startText && !root.isAcceptable(input.text)

    signal textConfirmed(string newText)
    signal editingCanceled

    function isAcceptable(candidate) {
        try {
            return !!root.validationFunction(candidate)
        } catch (e) {
            console.warn("Name check failed: " + e)
            return false
        }
    }

    function startEditing() {
        d.startText = root.text
        input.text = root.text
        d.editing = true
        input.forceActiveFocus()
        input.selectAll()
    }

    function confirmEditing() {
        if (!d.editing)
            return
        const candidate = input.text
        d.editing = false
        // A hidden input would keep the keyboard and take the window's shortcut keys.
        input.focus = false
        if (candidate !== d.startText && root.isAcceptable(candidate))
            root.textConfirmed(candidate)
        input.text = d.startText
    }

    function cancelEditing() {
        if (!d.editing)
            return
        d.editing = false
        input.focus = false
        input.text = d.startText
        root.editingCanceled()
    }

    implicitWidth: Math.max(label.implicitWidth, 40)
    implicitHeight: Math.max(label.implicitHeight, input.implicitHeight)

    QtObject {
        id: d
        property bool editing: false
        property string startText
    }

    Label {
        id: label
        objectName: "nameLabel"
        anchors.fill: parent
        visible: !d.editing
        text: root.text
        // A name, shown as typed: never read as markup.
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.pointSize: root.fontSize > 0 ? root.fontSize : McTheme.fontSize
        color: hover.hovered ? "lightgrey" : McTheme.mutedText

        TapHandler {
            onTapped: root.startEditing()
        }

        McHoverTip {
            id: hover
            when: label.truncated
            text: root.text
        }
    }

    TextInput {
        id: input
        objectName: "nameInput"
        anchors.fill: parent
        visible: d.editing
        verticalAlignment: Text.AlignVCenter
        clip: true
        selectByMouse: true
        font.pointSize: label.font.pointSize
        color: root.showsInvalid ? "red" : Material.foreground
        selectionColor: Material.accent
        selectedTextColor: Material.foreground
        validator: RegularExpressionValidator {
            regularExpression: /^[A-Za-z0-9_-]*$/
        }

        Keys.onReturnPressed: event => {
            event.accepted = true
            root.confirmEditing()
        }
        Keys.onEnterPressed: event => {
            event.accepted = true
            root.confirmEditing()
        }
        Keys.onEscapePressed: event => {
            event.accepted = true
            root.cancelEditing()
        }
        onActiveFocusChanged: {
            if (!activeFocus)
                root.cancelEditing()
        }
    }
}
