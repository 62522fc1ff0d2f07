import QtQuick
import Lumbrel

// Magnifies the whole window up to four times with the wheel or a pinch;
// while magnified, the content can be dragged and a chip resets it.
Item {
    id: zoom

    default property alias content: stage.data
    readonly property alias controller: controller
    property real maximumScale: 4
    // What one wheel notch or one key press scales by.
    readonly property real step: 1.2
    // Space the window keeps at its top, if any.
    property real topInset: 0

    function reset() { controller.reset() }

    clip: true

    VonuZoomController {
        id: controller
        viewWidth: zoom.width
        viewHeight: zoom.height
        maximumScale: zoom.maximumScale
    }

    Item {
        id: stage
        objectName: "zoomStage"
        width: zoom.width
        height: zoom.height
        transform: Matrix4x4 { matrix: controller.transformation }
    }

    // Whether a view that scrolls lies under a point of the zoom.
    function scrollsAt(x, y) {
        let item = stage
        let point = zoom.mapToItem(stage, x, y)
        for (let child = item.childAt(point.x, point.y); child; child = item.childAt(point.x, point.y)) {
            point = item.mapToItem(child, point.x, point.y)
            item = child
            if ("flicking" in item && item.interactive
                    && (item.contentHeight > item.height || item.contentWidth > item.width))
                return true
        }
        return false
    }

    // A scrolling view under the cursor keeps the wheel, even at its ends;
    // a touchpad's two-finger scroll never zooms.
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse
        onWheel: event => {
            if (!zoom.scrollsAt(event.x, event.y))
                controller.zoomAt(Math.pow(zoom.step, event.angleDelta.y / 120), event.x, event.y)
        }
    }

    PinchHandler {
        id: pinch
        property real last: 1
        target: null
        onActiveChanged: last = 1
        onUpdated: {
            controller.zoomAt(activeScale / last, centroid.position.x, centroid.position.y)
            last = activeScale
        }
    }

    DragHandler {
        id: drag
        property vector2d last: Qt.vector2d(0, 0)
        target: null
        enabled: controller.zoomed
        // Scrolling views inside keep their drags.
        grabPermissions: PointerHandler.CanTakeOverFromHandlersOfDifferentType | PointerHandler.ApprovesTakeOverByAnything
        onActiveChanged: last = Qt.vector2d(0, 0)
        onTranslationChanged: {
            controller.panBy(translation.x - last.x, translation.y - last.y)
            last = translation
        }
    }

    // Plus needs Shift on many layouts, so Ctrl+= zooms in too.
    Shortcut {
        sequences: ["Ctrl++", "Ctrl+="]
        onActivated: controller.zoomAt(zoom.step, zoom.width / 2, zoom.height / 2)
    }
    Shortcut {
        sequence: "Ctrl+-"
        onActivated: controller.zoomAt(1 / zoom.step, zoom.width / 2, zoom.height / 2)
    }
    Shortcut {
        sequence: "Ctrl+0"
        onActivated: controller.reset()
    }

    Rectangle {
        id: chip
        objectName: "zoomChip"
        visible: controller.zoomed
        anchors.top: parent.top
        anchors.topMargin: zoom.topInset + 6
        anchors.right: parent.right
        anchors.rightMargin: 10
        width: chipRow.implicitWidth + 20
        height: chipRow.implicitHeight + 10
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.72)

        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Reset zoom")

        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Icon {
                name: "zoom_out"
                size: 16
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "zoomChipText"
                // Laid out only while shown: its arrow comes from a fallback
                // font, which would otherwise be loaded at every start.
                text: chip.visible ? controller.chipText : ""
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: controller.reset()
        }
    }
}
