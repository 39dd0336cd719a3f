import QtQuick
import QtQuick.Controls

// A combo box whose popup grows with its content up to maxVisibleItems rows and never shrinks below
// a little more than one row; the current entry is set demi-bold.
ComboBox {
    id: control

    property real fontSize: -1
    property int maxVisibleItems: 10

    // The text of one entry: model items may be plain values, maps or model rows.
    function entryText(modelValue, rowData) {
        if (!control.textRole)
            return modelValue === undefined || modelValue === null ? "" : String(modelValue)
        if (modelValue !== undefined && modelValue !== null && typeof modelValue === "object"
                && modelValue[control.textRole] !== undefined)
            return String(modelValue[control.textRole])
        const v = rowData ? rowData[control.textRole] : undefined
        return v === undefined || v === null ? "" : String(v)
    }

    font.pointSize: fontSize > 0 ? fontSize : McTheme.fontSize

    delegate: ItemDelegate {
        required property var model
        required property int index

        width: ListView.view ? ListView.view.width : control.width
        text: control.entryText(model.modelData, model)
        font.pointSize: control.font.pointSize
        font.weight: index === control.currentIndex ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
    }

    popup.height: Math.max(Math.min(control.maxVisibleItems * control.height,
                                    popup.contentItem ? popup.contentItem.implicitHeight + popup.topPadding
                                                        + popup.bottomPadding : 0),
                           1.2 * control.height)
}
