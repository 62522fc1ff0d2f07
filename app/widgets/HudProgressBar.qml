import QtQuick
import Lumbrel
import QtQuick.Controls

// A thin bar in the accent colour for work whose end is known.
ProgressBar {
    id: bar

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 6
        radius: 3
        color: Hud.containerHighest
    }
    contentItem: Item {
        implicitHeight: 6
        Rectangle {
            width: bar.visualPosition * parent.width
            height: parent.height
            radius: 3
            color: Hud.accent
        }
    }
}
