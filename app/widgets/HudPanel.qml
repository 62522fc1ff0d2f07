import QtQuick
import Qt5Compat.GraphicalEffects
import Lumbrel

// A glowing HUD panel: a diagonal gradient fill, a thin accent border and
// the neon glow (a single soft shadow in the light theme).
Item {
    id: root

    property real glow: 0.6
    property real padding: 22
    default property alias content: holder.data
    readonly property var decoration: Theme.panel(Hud.dark, glow)

    implicitWidth: holder.implicitWidth + 2 * padding
    implicitHeight: holder.implicitHeight + 2 * padding

    Repeater {
        model: root.decoration.shadowList.length

        RectangularGlow {
            required property int index
            readonly property var shadow: root.decoration.shadowList[index]

            anchors.fill: parent
            anchors.margins: -shadow.spread
            glowRadius: shadow.blur / 2
            spread: 0.1
            color: shadow.color
            cornerRadius: root.decoration.radius + glowRadius
        }
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: root.decoration.radius
        visible: false
    }
    LinearGradient {
        anchors.fill: parent
        source: mask
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0; color: root.decoration.fillStart }
            GradientStop { position: 1; color: root.decoration.fillEnd }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.decoration.radius
        color: "transparent"
        border.width: 1
        border.color: root.decoration.border
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.padding
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
