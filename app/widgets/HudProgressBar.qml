import QtQuick
import Lumbrel
import QtQuick.Controls

// A thin bar in the accent colour; without a known end a short piece of it
// runs to and fro.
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
        clip: true
        Rectangle {
            id: fill
            width: bar.indeterminate ? parent.width / 3 : bar.visualPosition * parent.width
            height: parent.height
            radius: 3
            color: Hud.accent
            property real slide: 0
            x: bar.indeterminate ? slide : 0
            NumberAnimation on slide {
                running: bar.indeterminate && bar.visible
                from: -fill.width
                to: bar.availableWidth
                duration: 1200
                loops: Animation.Infinite
            }
        }
    }
}
