import QtQuick
import Lumbrel

// The placements around every screen: a strip above and one below the
// content, and the first pop-up over all of it. Starts the placements the
// first time it is shown.
Item {
    id: host

    default property alias content: body.data
    readonly property VonuPlaces places: Root.places

    Component.onCompleted: places.start()

    VonuPlacesStrip {
        id: topStrip
        objectName: "placesTop"
        z: 1
        width: host.width
        items: host.places.top
        maxHeight: host.height * 0.3
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topStrip.visible ? topStrip.bottom : parent.top
        anchors.bottom: bottomStrip.visible ? bottomStrip.top : parent.bottom
    }

    VonuPlacesStrip {
        id: bottomStrip
        objectName: "placesBottom"
        z: 1
        anchors.bottom: parent.bottom
        width: host.width
        items: host.places.bottom
        maxHeight: host.height * 0.3
    }

    Loader {
        anchors.fill: parent
        z: 2
        active: host.places.hasPopup
        sourceComponent: VonuPlacesPopup {
            place: host.places.popup
        }
    }
}
