import QtQuick
import Lumbrel

// A placement over the whole window: the dimmed layer takes every click, so
// the pop-up goes only through its own close button.
Rectangle {
    id: layer
    objectName: "placesPopup"

    property var place: ({})

    color: Qt.rgba(0, 0, 0, 0.54)

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.margins: 18
        contentHeight: Math.max(height, panel.height)
        interactive: panel.height > height
        boundsBehavior: Flickable.StopAtBounds

        Rectangle {
            id: panel
            width: Math.min(520, scroller.width)
            height: item.implicitHeight
            x: (scroller.width - width) / 2
            y: Math.max(0, (scroller.height - height) / 2)
            radius: 16
            color: Hud.surface

            VonuPlaceItem {
                id: item
                width: parent.width
                place: layer.place
                popup: true
            }
        }
    }
}
