import QtQuick
import QtQuick.Controls.Material

// Text in the window's foreground colour; fontSize -1 follows the global point size.
Text {
    property real fontSize: -1

    color: Material.foreground
    font.pointSize: fontSize > 0 ? fontSize : McTheme.fontSize
}
