import QtQuick
import QtQuick.Controls

// A one-line label for texts that may not fit: elided at the right, with the whole text as tooltip
// while it is cut and hovered. It shows names and paths, so the text is never read as markup.
McLabel {
    id: control

    textFormat: Text.PlainText
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    maximumLineCount: 1


    McHoverTip {
        id: hover
        when: control.truncated
        text: control.text
    }
}
