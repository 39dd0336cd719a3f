import QtQuick

// What a modal dialog lays over the window. The dark theme's own veil is a light grey; a dark one
// keeps the window behind readable.
Rectangle {
    color: McTheme.veil
}
