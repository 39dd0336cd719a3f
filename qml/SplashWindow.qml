import QtQuick
import QtQuick.Window

// The start-up image, centred on the screen for 1500 ms. A click lets the main window come at once;
// the image itself stays for its full time.
Window {
    id: splash

    property int displayTime: 1500
    property bool finishedSent: false

    signal finished

    function finish() {
        if (finishedSent)
            return
        finishedSent = true
        splash.finished()
    }

    flags: Qt.SplashScreen
    modality: Qt.ApplicationModal
    color: "black"
    width: Math.max(1, image.implicitWidth / 2)
    height: Math.max(1, image.implicitHeight / 2)
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    visible: true

    Image {
        id: image
        anchors.fill: parent
        source: "qrc:/icons/vorn_splash.jpeg"
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    MouseArea {
        anchors.fill: parent
        onClicked: splash.finish()
    }

    Timer {
        interval: splash.displayTime
        running: true
        onTriggered: {
            splash.close()
            splash.finish()
        }
    }
}
