import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A time in minutes and seconds: a title above two number boxes, "minutes" (0 to 100) and "seconds"
// (0 to 59). A change by the user that gives a new value emits totalSecondsChanged(previous, value);
// setTotalSeconds shows a value without a signal.
Item {
    id: root

    property string title
    property int lastTotalSeconds: 0
    readonly property alias minutesBox: minutesBox
    readonly property alias secondsBox: secondsBox

    signal totalSecondsChanged(int previousSeconds, int totalSeconds)

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight

    function getTotalSeconds() {
        return minutesBox.value * 60 + secondsBox.value
    }

    function setTotalSeconds(s) {
        const t = Math.max(0, Math.floor(s))
        minutesBox.value = Math.floor(t / 60)
        secondsBox.value = t % 60
        lastTotalSeconds = getTotalSeconds()
    }

    function userChanged() {
        const value = getTotalSeconds()
        if (value === lastTotalSeconds)
            return
        const previous = lastTotalSeconds
        lastTotalSeconds = value
        totalSecondsChanged(previous, value)
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        spacing: 2

        McText {
            id: titleText
            objectName: "timeBoxTitle"
            text: root.title
            fontSize: McTheme.fontSizeSmall
            Layout.fillWidth: true
            elide: Text.ElideRight
            McHoverTip {
                text: titleText.text
                when: titleText.truncated
            }
        }
        RowLayout {
            spacing: 4
            ColumnLayout {
                spacing: 0
                McSpinBox {
                    id: minutesBox
                    objectName: "minutesBox"
                    from: 0
                    to: 100
                    enabled: root.enabled
                    Layout.preferredWidth: 80
                    onValueModified: root.userChanged()
                }
                McText {
                    text: "minutes"
                    fontSize: McTheme.fontSizeTiny
                    color: McTheme.mutedText
                    Layout.alignment: Qt.AlignHCenter
                }
            }
            ColumnLayout {
                spacing: 0
                McSpinBox {
                    id: secondsBox
                    objectName: "secondsBox"
                    from: 0
                    to: 59
                    enabled: root.enabled
                    Layout.preferredWidth: 80
                    onValueModified: root.userChanged()
                }
                McText {
                    text: "seconds"
                    fontSize: McTheme.fontSizeTiny
                    color: McTheme.mutedText
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
    }
}
