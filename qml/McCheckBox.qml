import QtQuick
import QtQuick.Controls

CheckBox {
    font.pointSize: McTheme.fontSize
}
