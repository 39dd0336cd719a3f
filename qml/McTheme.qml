pragma Singleton
import QtQuick

// Colours, sizes and font sizes of every view, in one place. The window's Material colours come from
// here too; a view never writes a colour or a repeated size of its own.
QtObject {
    // The window's Material palette.
    readonly property color foreground: "#E1D9D1"
    readonly property color background: "#202634"
    readonly property color primary: "#a8a7a7"
    readonly property color accent: "#33aab6"

    // Rows of lists: the selected row and the row under the pointer.
    readonly property color rowSelected: "#3a4256"
    readonly property color rowHovered: "#2b3244"
    // The frame around a pane (takes, videos, placeholders).
    readonly property color paneBorder: "#282c36"
    // Behind video pictures and their captions.
    readonly property color videoBackground: "#151922"
    readonly property color videoCaption: "#cc151922"
    // Round buttons and spin box buttons: under the pointer, pressed.
    readonly property color buttonHovered: "#474e61"
    readonly property color buttonPressed: "#5a6275"
    // The veil behind modal dialogs.
    readonly property color veil: "#99000000"
    // Rich texts: links and the values they highlight.
    readonly property color link: "#00bfff"
    readonly property color highlightText: "#ffcc00"
    // Muted texts (durations, hints).
    readonly property color mutedText: "grey"
    // Why a take or video cannot be imported.
    readonly property color reasonText: "#ef9a9a"
    // States: done, partly done, nothing.
    readonly property color stateGood: "#4caf50"
    readonly property color statePartial: "#ffc107"
    readonly property color stateNone: "grey"
    readonly property color takeExtrinsicType: "goldenrod"
    readonly property color takeActionType: "dodgerblue"

    // Sizes.
    readonly property int dialogRadius: 10
    readonly property int paneRadius: 2
    readonly property int rowRadius: 4
    readonly property int listRowRadius: 3
    readonly property int barRadius: 5
    readonly property int rowInset: 2
    readonly property int rowPadding: 6
    readonly property int margin: 8
    readonly property int headerHeight: 32
    readonly property int iconButtonSize: 28
    readonly property int buttonHeight: 34
    readonly property int iconSize: 24
    readonly property int statusLightSize: 14
    readonly property int takeRowHeight: 80

    // Font sizes from the start-up's font map.
    readonly property real fontSizeTiny: Number(FontConfig.FONT_SIZE_TINY)
    readonly property real fontSizeSmall: Number(FontConfig.FONT_SIZE_SMALL)
    readonly property real fontSize: Number(FontConfig.FONT_SIZE_NORMAL)
    readonly property real fontSizeMedium: Number(FontConfig.FONT_SIZE_MEDIUM)
    readonly property real fontSizeLarge: Number(FontConfig.FONT_SIZE_LARGE)
}
