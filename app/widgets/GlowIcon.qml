import QtQuick
import Lumbrel

// An icon with a soft glow of its own colour.
Item {
    id: root

    property string name
    property real size: 46
    property color color: Hud.pink
    property real glowOpacity: 0.7
    property real blur: 18

    implicitWidth: size + 2 * blur
    implicitHeight: size + 2 * blur

    IconGlow {
        anchors.fill: glyph
        name: root.name
        glyphSize: root.size
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.glowOpacity)
        blur: root.blur
    }
    Icon {
        id: glyph
        anchors.centerIn: parent
        name: root.name
        size: root.size
        color: root.color
    }
}
