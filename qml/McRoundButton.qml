import QtQuick
import QtQuick.Controls

RoundButton {
    font.pointSize: McTheme.fontSize
}
