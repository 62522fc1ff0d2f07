import QtQuick
import Lumbrel
import QtQuick.Controls

// The quieter accent button: a tinted fill, accent icon and label.
Button {
    id: button

    property string glyph

    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    font.weight: Font.Bold
    font.pixelSize: 14
    font.capitalization: Font.MixedCase

    background: Rectangle {
        radius: 12
        implicitHeight: 44
        color: Hud.alpha(Hud.accent, button.down ? 0.28 : button.hovered ? 0.22 : 0.16)
        border.width: 1
        border.color: Hud.alpha(Hud.accent, 0.4)
        opacity: button.enabled ? 1 : 0.45
    }
    contentItem: Row {
        spacing: 8
        opacity: button.enabled ? 1 : 0.45
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.glyph.length > 0
            name: button.glyph
            size: 20
            color: Hud.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: button.font
            color: Hud.accent
        }
    }
}
