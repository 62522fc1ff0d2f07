import QtQuick
import Qt5Compat.GraphicalEffects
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
    DropShadow {
        anchors.fill: label
        source: label
        color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.55)
        radius: 12
        samples: 25
        transparentBorder: true
    }
}
