import QtQuick
import Lumbrel

// A highlighted number or word: bold accent pink with a soft glow of its own.
Item {
    id: root

    property alias text: label.text

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Text {
        id: label
        color: Hud.pink
        font.pixelSize: 19
        font.weight: Font.ExtraBold
        font.letterSpacing: 0.3
        textFormat: Text.PlainText
        visible: false
    }
    SoftGlow {
        anchors.fill: label
        source: label
        color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.55)
        blur: 12
    }
}
