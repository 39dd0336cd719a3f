import QtQuick
import QtQuick.Controls

// A label; fontSize -1 follows the global point size.
Label {
    property real fontSize: -1

    font.pointSize: fontSize > 0 ? fontSize : McTheme.fontSize
}
