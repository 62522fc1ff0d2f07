import QtQuick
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

        BoxShadow {
            required property int index
            readonly property var shadow: root.shadows[index]

            blur: shadow.blur
            spread: shadow.spread
            color: shadow.color
            radius: root.radius
        }
    }
}
