import QtQuick
import Lumbrel
import QtQuick.Controls

// A 48-pixel menu row in the HUD colours; an optional 16-pixel mark (such as
// a check) before the text, in the accent colour.
MenuItem {
    id: row

    property string mark
    property bool hasMark: mark.length > 0

    implicitHeight: 48
    implicitWidth: leftPadding + label.implicitWidth + (hasMark ? 16 + 8 : 0) + rightPadding
    leftPadding: 16
    rightPadding: 16

    contentItem: Item {
        Icon {
            id: markIcon
            anchors.verticalCenter: parent.verticalCenter
            visible: row.hasMark
            name: row.mark
            size: 16
            color: Hud.pink
        }
        Text {
            id: label
            x: row.hasMark ? 16 + 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: row.text
            textFormat: Text.PlainText
            color: row.enabled ? Hud.text : Hud.muted
            font.pixelSize: Hud.bodyMediumSize
        }
    }
    background: Rectangle {
        color: row.highlighted || row.down ? Hud.alpha(Hud.accent, 0.12) : "transparent"
    }
}
