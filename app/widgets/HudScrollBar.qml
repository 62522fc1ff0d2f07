import QtQuick
import Lumbrel
import QtQuick.Controls

// A thin scroll bar in the HUD colours, shown while the view moves.
ScrollBar {
    id: bar

    padding: 2
    minimumSize: 0.08

    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
        color: bar.pressed || bar.hovered ? Hud.accent : Hud.alpha(Hud.muted, 0.7)
        opacity: bar.policy === ScrollBar.AlwaysOn || (bar.active && bar.size < 1.0) ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    background: Item {}
}
