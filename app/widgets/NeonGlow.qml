import QtQuick
import Qt5Compat.GraphicalEffects
import Lumbrel

// The two-layer glow around a glowing element, placed behind it at its size.
Item {
    id: root

    property color color: Hud.accent
    property real strength: 1
    property real radius: 16
    property var shadows: Theme.neonGlow(color, strength)

    Repeater {
        model: root.shadows.length

        RectangularGlow {
            required property int index
            readonly property var shadow: root.shadows[index]

            anchors.fill: parent
            anchors.margins: -shadow.spread
            glowRadius: shadow.blur / 2
            spread: 0.1
            color: shadow.color
            cornerRadius: root.radius + glowRadius
        }
    }
}
