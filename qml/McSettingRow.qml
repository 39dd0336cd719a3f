import QtQuick
import QtQuick.Layouts

// One row of a settings panel, 30 high: a label on the left (elided, with the whole text as tool tip
// when it is cut) and the row's controls filling the rest. `tip` explains the row when the pointer is
// on its label.
Item {
    id: root

    property string label
    property string tip
    // The label's share of the row.
    property real labelShare: 0.5
    readonly property alias labelItem: labelItem
    default property alias content: row.data

    implicitHeight: 30
    Layout.fillWidth: true
    Layout.preferredHeight: 30

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 6

        McLabelLong {
            id: labelItem
            objectName: "settingLabel"
            text: root.label
            horizontalAlignment: Text.AlignLeft
            fontSize: McTheme.fontSizeSmall
            Layout.preferredWidth: Math.max(0, root.width * root.labelShare - row.spacing)
            Layout.maximumWidth: Layout.preferredWidth
            Layout.fillHeight: true

            McHoverTip {
                text: root.tip
                when: !labelItem.truncated && root.tip !== ""
                delay: 250
            }
        }
    }
}
