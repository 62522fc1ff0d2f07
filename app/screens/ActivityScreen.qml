import QtQuick
import Lumbrel
import QtQuick.Controls

// Likes, comments, new followers, mentions and tags, the unseen ones tinted.
Page {
    id: page
    objectName: "activityScreen"

    title: qsTr("Activity")
    header: TitleBar {
        title: page.title
        showBack: true
        onBack: Root.navigator.pop()
    }
    background: HudBackdrop {}

    ActivityScreenController {
        id: activity
        service: Root.service
        session: Root.session
        navigator: Root.navigator
    }
    Component.onCompleted: activity.load()

    BusyIndicator {
        anchors.centerIn: parent
        visible: !activity.loaded && activity.error.length === 0
        running: visible
    }
    EmptyState {
        objectName: "activityError"
        anchors.centerIn: parent
        width: parent.width
        visible: !activity.loaded && activity.error.length > 0
        icon: "wifi_off"
        text: qsTr(activity.error)
    }

    ListView {
        id: list
        objectName: "activityList"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Hud.columnWidth)
        visible: activity.loaded
        topMargin: 8
        bottomMargin: 8
        model: activity.items
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: HudScrollBar {}

        readonly property real pullDistance: 80
        property bool refreshing: false
        onDragEnded: {
            if (verticalOvershoot <= -pullDistance) {
                refreshing = true
                activity.load()
            }
        }
        Connections {
            target: activity
            function onChanged() { list.refreshing = false }
        }

        delegate: ActivityRow {
            width: list.width
            controller: activity
        }

        EmptyState {
            objectName: "activityEmpty"
            y: 40
            width: list.width
            visible: list.count === 0
            icon: "notifications_none"
            text: qsTr("No activity yet. Likes, comments and new followers show up here.")
        }
    }

    ScrollKeys {
        view: list
    }

    PullSpinner {
        anchors.horizontalCenter: list.horizontalCenter
        y: list.refreshing ? 12 : Math.min(-list.verticalOvershoot, list.pullDistance) - height - 4
        progress: -list.verticalOvershoot / list.pullDistance
        running: list.refreshing
        visible: list.visible && (list.refreshing || list.verticalOvershoot < -8)
        Behavior on y { enabled: list.refreshing; NumberAnimation { duration: 150 } }
    }
}
