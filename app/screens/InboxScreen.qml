import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material

// The member's conversations, newest first, and a button to start one.
Page {
    id: page
    objectName: "inboxScreen"

    title: qsTr("Messages")
    header: TitleBar {
        title: page.title
        showBack: true
        onBack: Root.navigator.pop()
    }
    background: HudBackdrop {}

    InboxScreenController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
    }
    Component.onCompleted: controller.reload()

    BusyIndicator {
        objectName: "inboxSpinner"
        anchors.centerIn: parent
        visible: !controller.loaded
        running: visible
    }

    ListView {
        id: list
        objectName: "threadList"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Hud.columnWidth)
        visible: controller.loaded
        model: controller.threads
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: HudScrollBar {}

        readonly property real pullDistance: 80
        property bool refreshing: false
        onDragEnded: {
            if (verticalOvershoot <= -pullDistance && !controller.loading) {
                refreshing = true
                controller.reload()
            }
        }
        Connections {
            target: controller
            function onLoadingChanged() { if (!controller.loading) list.refreshing = false }
        }

        delegate: InboxRow {
            required property int index
            objectName: "thread_" + index
            width: list.width
            onClicked: controller.open(index)
        }
        footer: Item { width: list.width; height: 88 }
    }

    EmptyState {
        objectName: "inboxEmpty"
        anchors.centerIn: parent
        width: parent.width
        visible: controller.loaded && list.count === 0
        icon: "forum"
        text: qsTr("No messages yet. Open someone's profile and tap Message.")
    }

    PullSpinner {
        anchors.horizontalCenter: list.horizontalCenter
        y: list.refreshing ? 12 : Math.min(-list.verticalOvershoot, list.pullDistance) - height - 4
        progress: -list.verticalOvershoot / list.pullDistance
        running: list.refreshing
        visible: list.visible && (list.refreshing || list.verticalOvershoot < -8)
    }

    RoundButton {
        objectName: "newMessageButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        radius: 16
        padding: 16
        Material.background: Hud.accent
        Accessible.name: qsTr("New message")
        HudToolTip { text: parent.Accessible.name }
        contentItem: Icon { name: "edit"; color: Hud.onAccent; size: 24 }
        onClicked: controller.newMessage()
    }
}
