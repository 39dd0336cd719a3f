import QtQuick
import QtQuick.Controls

// The title row of the generic dialogs.
Label {
    property real fontSize: McTheme.fontSizeMedium

    visible: text.length > 0
    color: "white"
    font.pointSize: fontSize
    font.bold: true
    topPadding: 20
    leftPadding: 24
    rightPadding: 24
}
