import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    id: appWindow
    objectName: "appWindow"
    width: 1600
    height: 900
    visible: true
    title: "Vorn Pro " + mcAppManager.getAppVersion()

    Material.theme: Material.Dark
    Material.accent: Material.Red
}
