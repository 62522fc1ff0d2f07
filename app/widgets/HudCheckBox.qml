import QtQuick
import Lumbrel
import QtQuick.Controls

// A tick box in the HUD colours; its label is shown as plain text.
CheckBox {
    id: control

    spacing: 12
    font.pixelSize: 14

    indicator: Rectangle {
        implicitWidth: 20
        implicitHeight: 20
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 5
        color: control.checked ? Hud.accent : "transparent"
        border.width: 2
        border.color: control.checked ? Hud.accent : Hud.muted

        Icon {
            anchors.centerIn: parent
            visible: control.checked
            name: "check"
            size: 16
            color: Hud.onAccent
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        font: control.font
        color: Hud.text
    }
    background: Rectangle {
        radius: 10
        color: control.hovered || control.visualFocus ? Hud.alpha(Hud.accent, 0.08) : "transparent"
    }
}
