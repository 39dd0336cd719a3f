import QtQuick

// The root of a test scene: the global font sizes that the main window gives every view, and a
// visible area in which the controls are laid out and can take pointer and key events.
Item {
    readonly property real gFontPointSizeTiny: Number(FontConfig.FONT_SIZE_TINY)
    readonly property real gFontPointSizeSmall: Number(FontConfig.FONT_SIZE_SMALL)
    readonly property real gFontPointSize: Number(FontConfig.FONT_SIZE_NORMAL)
    readonly property real gFontPointSizeMedium: Number(FontConfig.FONT_SIZE_MEDIUM)
    readonly property real gFontPointSizeLarge: Number(FontConfig.FONT_SIZE_LARGE)

    width: 800
    height: 600
}
