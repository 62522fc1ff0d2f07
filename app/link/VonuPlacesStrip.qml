import QtQuick
import Lumbrel

// A raised band of placements, one under the other; at most `maxHeight`
// tall, scrolling inside when they need more.
Rectangle {
    id: strip

    property var items: []
    property real maxHeight: 200

    visible: items.length > 0
    implicitHeight: Math.min(column.implicitHeight, maxHeight)
    height: implicitHeight
    color: Hud.surface

    BoxShadow {
        z: -1
        color: Qt.rgba(0, 0, 0, Hud.dark ? 0.5 : 0.22)
        blur: 6
    }

    Flickable {
        anchors.fill: parent
        clip: true
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: strip.width
            Repeater {
                model: strip.items
                VonuPlaceItem {
                    required property var modelData
                    width: column.width
                    place: modelData
                }
            }
        }
    }
}
