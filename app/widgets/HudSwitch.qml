import QtQuick
import Lumbrel
import QtQuick.Controls

// A switch in the HUD colours: accent when on, muted on the outline when off.
Switch {
    id: control

    indicator: Rectangle {
        implicitWidth: 44
        implicitHeight: 24
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? Hud.alpha(Hud.accent, 0.35) : Hud.outline

        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 3
            x: control.checked ? parent.width - width - 3 : 3
            color: control.checked ? Hud.accent : Hud.muted
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
}
