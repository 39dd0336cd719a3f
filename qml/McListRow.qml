import QtQuick
import QtQuick.Controls

// A row of a list: the selection background and the click that selects it. The row's content goes
// inside and keeps within leftPadding and rightPadding: the list's scroll bar lies over the right
// edge even while hidden and takes the hover (and so the tooltips) of whatever is under it.
Item {
    id: row

    required property bool selected
    // The width of the list's vertical scroll bar.
    property real scrollBarWidth: 0
    readonly property real leftPadding: 4
    readonly property real rightPadding: 4 + scrollBarWidth

    signal clicked()

    width: ListView.view ? ListView.view.width : 0

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        radius: McTheme.listRowRadius
        color: row.selected ? McTheme.rowSelected : "transparent"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: row.clicked()
    }
}
