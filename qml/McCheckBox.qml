import QtQuick
import QtQuick.Controls

CheckBox {
    font.pointSize: gFontPointSize
}
