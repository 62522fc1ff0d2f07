import QtQuick
import Lumbrel
import QtQuick.Controls

// The Reels tab: one short video per full-height page, moved by dragging,
// the wheel and the Up and Down keys. Only the page on screen of the tab on
// screen plays; every other page shows its poster.
Item {
    id: screen
    objectName: "reelsScreen"

    // Set by the home shell: the tab is the one on screen.
    property bool active: false

    function reload() {
        controller.load(false)
    }
    function scrollToTop() {
        pages.positionViewAtBeginning()
    }

    ReelsScreenController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
        active: screen.active
    }
    Component.onCompleted: controller.load(false)

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.loading
        running: visible
    }

    Flickable {
        id: empty
        anchors.fill: parent
        visible: !controller.loading && pages.count === 0
        contentHeight: height
        boundsBehavior: Flickable.DragAndOvershootBounds
        onDragEnded: if (verticalOvershoot <= -80) controller.load(false)
        EmptyState {
            objectName: "reelsEmpty"
            anchors.centerIn: parent
            width: parent.width
            icon: "slow_motion_video"
            text: qsTr("No reels yet. Short vertical videos from the Videos app show up here.")
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: pages.count > 0
        color: "black"
    }

    ListView {
        id: pages
        objectName: "reelPages"
        // Pages keep to the column, so the texts stay near the upright video.
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Hud.columnWidth)
        visible: count > 0
        model: controller.reels
        orientation: ListView.Vertical
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: height
        highlightMoveDuration: 250
        boundsBehavior: Flickable.StopAtBounds
        // Pages off screen are not kept: each page that returns fetches
        // its play record again and starts a new player.
        cacheBuffer: 0
        reuseItems: false
        onCurrentIndexChanged: controller.settled(currentIndex)
        // A list that was empty starts on its first page.
        onCountChanged: if (count > 0 && currentIndex < 0) currentIndex = 0

        delegate: ReelPage {
            required property int index
            width: pages.width
            height: pages.height
            playing: screen.active && ListView.isCurrentItem
        }
    }

    // One page per notch of the wheel, not the free scroll of a list.
    MouseArea {
        anchors.fill: pages
        enabled: pages.visible
        acceptedButtons: Qt.NoButton
        property real turned: 0
        onWheel: wheel => {
            turned += wheel.angleDelta.y
            if (turned <= -120) {
                pages.incrementCurrentIndex()
                turned = 0
            } else if (turned >= 120) {
                pages.decrementCurrentIndex()
                turned = 0
            }
        }
    }

    Shortcut {
        sequence: "Down"
        enabled: screen.visible && pages.visible
        onActivated: pages.incrementCurrentIndex()
    }
    Shortcut {
        sequence: "Up"
        enabled: screen.visible && pages.visible
        onActivated: pages.decrementCurrentIndex()
    }
}
