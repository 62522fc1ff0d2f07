import QtQuick
import Lumbrel

// The square media area of a post: one item, or a carousel with a counter
// and dots; a double tap likes the post and flashes the big heart.
Item {
    id: media

    required property var post
    readonly property alias page: controller.page
    readonly property alias heart: controller.heart

    // The card likes the post (only on).
    signal doubleTapped()

    implicitWidth: 400
    implicitHeight: width
    height: width
    clip: true

    PostMediaController {
        id: controller
        post: media.post
        onDoubleTapped: media.doubleTapped()
        onPageChanged: pager.currentIndex = page
    }

    Rectangle {
        objectName: "noMedia"
        anchors.fill: parent
        visible: controller.count === 0
        color: Qt.rgba(0, 0, 0, 0.26)
    }

    ListView {
        id: pager
        objectName: "pager"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 250
        boundsBehavior: Flickable.StopAtBounds
        interactive: controller.count > 1
        cacheBuffer: 0
        model: controller.count
        onCurrentIndexChanged: controller.page = currentIndex

        // On the pager itself: it sees presses before flicking takes them.
        TapHandler {
            enabled: !media.post.isEmbed
            onDoubleTapped: controller.doubleTap()
        }

        delegate: Item {
            id: slot
            required property int index
            width: pager.width
            height: pager.height

            // Only the page shown is built; leaving it frees a video's player.
            Loader {
                anchors.fill: parent
                active: slot.ListView.isCurrentItem
                sourceComponent: Component {
                    MediaItem {
                        item: controller.item(slot.index)
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "counterPill"
        visible: controller.count > 1
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 10
        width: counter.implicitWidth + 16
        height: counter.implicitHeight + 6
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.6)
        Text {
            id: counter
            objectName: "counter"
            anchors.centerIn: parent
            text: (controller.page + 1) + "/" + controller.count
            color: "white"
            font.pixelSize: 12
            font.weight: 700
        }
    }

    Row {
        objectName: "dots"
        visible: controller.count > 1
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6

        Repeater {
            model: controller.count > 1 ? controller.count : 0

            Item {
                id: dot
                required property int index
                readonly property bool current: index === controller.page
                objectName: "dot" + index
                width: current ? 16 : 6
                height: 6
                Behavior on width { NumberAnimation { duration: 200 } }

                BoxShadow {
                    visible: dot.current
                    blur: 8
                    radius: 3
                    color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.7)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 3
                    color: dot.current ? "#FF3DCB" : Qt.rgba(1, 1, 1, 0.7)
                    Behavior on color { ColorAnimation { duration: 200 } }
                }
            }
        }
    }

    Item {
        objectName: "bigHeart"
        anchors.centerIn: parent
        width: 110
        height: 110
        opacity: controller.heart ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }

        Icon {
            id: heartIcon
            anchors.fill: parent
            name: "favorite"
            size: 110
            color: "white"
            visible: false
        }
        // Built only for the flash: a blur per card costs memory.
        Loader {
            anchors.fill: heartIcon
            active: parent.visible
            sourceComponent: SoftGlow {
                source: heartIcon
                color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.9)
                blur: 30
            }
        }
        Icon {
            anchors.fill: parent
            name: "favorite"
            size: 110
            color: "white"
        }
    }

    HoverHandler {
        id: hover
    }
    // Arrow keys page the carousel under the pointer.
    Shortcut {
        sequence: "Left"
        enabled: hover.hovered && controller.count > 1
        onActivated: controller.previous()
    }
    Shortcut {
        sequence: "Right"
        enabled: hover.hovered && controller.count > 1
        onActivated: controller.next()
    }
}
