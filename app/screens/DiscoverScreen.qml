import QtQuick
import Lumbrel
import QtQuick.Controls

// The Discover tab: a search box over a grid of posts, page by page; the
// grid can always be pulled down to load its first page again.
Item {
    id: screen
    objectName: "discoverScreen"

    readonly property int columns: Window.width >= 900 ? 5 : Window.width >= 600 ? 4 : 3

    function reload() {
        controller.load(true)
    }
    function scrollToTop() {
        grid.positionViewAtBeginning()
    }

    DiscoverScreenController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
    }
    Component.onCompleted: controller.load(true)

    GridView {
        id: grid
        objectName: "discoverGrid"
        anchors.fill: parent
        model: controller.posts
        cellWidth: width / screen.columns
        cellHeight: cellWidth
        cacheBuffer: 0
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: HudScrollBar {}

        readonly property real pullDistance: 80
        property bool refreshing: false
        onDragEnded: {
            if (verticalOvershoot <= -pullDistance && !controller.loading) {
                refreshing = true
                controller.load(true)
            }
        }
        Connections {
            target: controller
            function onChanged() { if (!controller.loading) grid.refreshing = false }
        }

        header: Column {
            width: grid.width
            Item {
                width: parent.width
                height: 72
                HudTextField {
                    id: search
                    objectName: "searchField"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 24, Hud.columnWidth)
                    label: qsTr("Search posts, #tags or people")
                    icon: "search"
                    hasTrailing: controller.query.length > 0
                    onAccepted: controller.search(text)
                    Keys.onEscapePressed: event => {
                        event.accepted = text.length > 0 || controller.query.length > 0
                        if (event.accepted) {
                            text = ""
                            controller.search("")
                        }
                    }
                    ToolButton {
                        objectName: "clearButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        visible: controller.query.length > 0
                        Accessible.name: qsTr("Clear")
                        HudToolTip { text: parent.Accessible.name }
                        contentItem: Icon { name: "close"; color: Hud.muted }
                        onClicked: {
                            search.text = ""
                            controller.search("")
                        }
                    }
                }
            }
            EmptyState {
                objectName: "discoverEmpty"
                width: parent.width
                visible: grid.count === 0 && !controller.loading
                height: visible ? implicitHeight : 0
                icon: "explore"
                text: qsTr(controller.emptyText)
            }
        }

        delegate: Item {
            id: cell
            required property var post
            required property int index
            width: grid.cellWidth
            height: grid.cellHeight
            PostTile {
                anchors.fill: parent
                anchors.margins: 1
                post: cell.post
                onTapped: controller.open(cell.index)
            }
        }

        footer: Item {
            width: grid.width
            height: controller.loading || controller.hasMore ? 72 : 60
            BusyIndicator {
                anchors.centerIn: parent
                visible: controller.loading && !grid.refreshing
                running: visible
            }
            HudButton {
                objectName: "discoverMore"
                anchors.centerIn: parent
                visible: !controller.loading && controller.hasMore
                kind: "outlined"
                text: qsTr("Load more")
                onClicked: controller.load(false)
            }
        }
    }

    PullSpinner {
        anchors.horizontalCenter: grid.horizontalCenter
        y: grid.refreshing ? 12 : Math.min(-grid.verticalOvershoot, grid.pullDistance) - height - 4
        progress: -grid.verticalOvershoot / grid.pullDistance
        running: grid.refreshing
        visible: grid.refreshing || grid.verticalOvershoot < -8
        Behavior on y { enabled: grid.refreshing; NumberAnimation { duration: 150 } }
    }
}
