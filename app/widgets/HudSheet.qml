import QtQuick
import Lumbrel
import QtQuick.Controls

// A modal bottom sheet in the HUD look: surface colour, rounded top corners,
// square bottom corners and a thin accent border.
Drawer {
    id: sheet

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    modal: true

    background: Rectangle {
        color: Hud.surface
        radius: 22
        border.width: 1
        border.color: Hud.alpha(Hud.accent, 0.35)
        // Square bottom corners; the side borders go on down.
        Rectangle {
            anchors.bottom: parent.bottom
            x: 1
            width: parent.width - 2
            height: 22
            color: Hud.surface
        }
    }
}
