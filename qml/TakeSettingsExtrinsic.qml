import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The settings of a calibration take: the clap window, the stretch in which the person stands in the
// Y pose, the calibration object and the person's height.
Item {
    id: root
    objectName: "takeSettingsExtrinsic"

    property var take: null
    property var settings: null
    readonly property var calibTypes: ["Human"]
    readonly property alias syncTimeBox: syncTimeBox
    readonly property alias calibTypeBox: calibTypeBox
    readonly property alias heightBox: heightBox

    implicitHeight: column.implicitHeight

    function load() {
        if (!root.settings)
            return
        const typeIndex = root.calibTypes.indexOf(String(root.settings.calibObjectType))
        calibTypeBox.value = Math.max(0, typeIndex)
        heightBox.value = Math.round(100 * Number(root.settings.humanSubjectHeight))
        syncTimeBox.load()
    }

    Component.onCompleted: load()

    Connections {
        target: mcProjectManager
        function onTakeVideoAdded(takeId, cameraId, takeVideo) {
            if (root.take && takeId === String(root.take.takeId))
                root.load()
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        McTakeSyncTimeBox {
            id: syncTimeBox
            take: root.take
            settings: root.settings
            cropTimeStartTimeText: "Y-pose Start time"
            cropTimeEndTimeText: "Y-Pose End time"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(5 * 30, implicitHeight)
        }

        McSettingRow {
            label: "Calib Type:"
            tip: "The object the cameras are calibrated with"

            McSpinBox {
                id: calibTypeBox
                objectName: "calibTypeBox"
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                topInset: 0
                bottomInset: 0
                fontSize: McTheme.fontSizeSmall
                editable: false
                enabled: false
                from: 0
                to: root.calibTypes.length - 1
                textFromValue: (v, locale) => root.calibTypes[v] !== undefined ? root.calibTypes[v] : ""
                valueFromText: (text, locale) => Math.max(0, root.calibTypes.indexOf(text))
                onValueModified: {
                    root.settings.calibObjectType = root.calibTypes[value]
                    root.take.save()
                }
            }
        }

        McSettingRow {
            id: heightRow
            label: "Human Height (m):"
            tip: "Enter the height of the person who did the calibration as accurately as possible, excluding footwear."

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 30

                McSpinBox {
                    id: heightBox
                    objectName: "heightBox"
                    anchors.fill: parent
                    topInset: 0
                    bottomInset: 0
                    fontSize: McTheme.fontSizeSmall
                    // Whole centimetres, shown and typed as metres.
                    from: 120
                    to: 250
                    stepSize: 1
                    value: 175
                    validator: DoubleValidator {
                        bottom: 0
                        top: 10
                        decimals: 2
                        notation: DoubleValidator.StandardNotation
                        locale: heightBox.locale.name
                    }
                    textFromValue: (v, locale) => Number(v / 100).toLocaleString(locale, "f", 2)
                    valueFromText: (text, locale) => {
                        let metres = NaN
                        try {
                            metres = Number.fromLocaleString(locale, text)
                        } catch (e) {
                            metres = NaN
                        }
                        return isNaN(metres) ? heightBox.value : Math.round(metres * 100)
                    }
                    onValueModified: {
                        root.settings.humanSubjectHeight = value / 100
                        root.take.save()
                    }
                }
                McHoverTip {
                    text: heightRow.tip
                    delay: 250
                }
            }
        }
    }
}
