import QtQuick
import Lumbrel
import QtQuick.Controls

// Posts as square tiles, 2 pixels apart and 2 in from the sides, 3 to 5 to a
// row by the window's width, between a header and a footer; pulling the top
// down asks for a refresh.
Item {
    id: root

    property alias model: grid.model
    property alias header: grid.header
    property alias footer: grid.footer
    readonly property alias columns: grid.columns
    readonly property alias count: grid.count
    // The owner's load under way: the spinner turns until it ends.
    property bool loading: false

    signal tapped(int index)
    signal longPressed(int index)
    signal refreshRequested()

    onLoadingChanged: if (!loading) grid.refreshing = false

    GridView {
        id: grid
        objectName: "postGrid"

        readonly property int columns: VFormat.gridColumns(root.Window.width)
        readonly property real pullDistance: 80
        property bool refreshing: false

        anchors.fill: parent
        cellWidth: (width - 2) / columns
        cellHeight: cellWidth
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: HudScrollBar {}

        // A header that grows while the top is in view (its content arrived)
        // would push itself up out of sight: the top stays in view.
        readonly property real headerHeight: headerItem ? headerItem.height : 0
        property real shownHeaderHeight: 0
        onHeaderHeightChanged: {
            if (!moving && contentY - originY <= Math.max(0, headerHeight - shownHeaderHeight) + 1)
                positionViewAtBeginning()
            shownHeaderHeight = headerHeight
        }

        onDragEnded: {
            if (verticalOvershoot <= -pullDistance && !root.loading) {
                refreshing = true
                root.refreshRequested()
            }
        }

        delegate: Item {
            id: cell
            required property var post
            required property int index
            width: grid.cellWidth
            height: grid.cellHeight
            PostTile {
                objectName: "postTile"
                x: 2
                y: 2
                width: cell.width - 2
                post: cell.post
                onTapped: root.tapped(cell.index)
                onLongPressed: root.longPressed(cell.index)
            }
        }
    }

    PullSpinner {
        anchors.horizontalCenter: parent.horizontalCenter
        y: grid.refreshing ? 12 : Math.min(-grid.verticalOvershoot, grid.pullDistance) - height - 4
        progress: -grid.verticalOvershoot / grid.pullDistance
        running: grid.refreshing
        visible: grid.refreshing || grid.verticalOvershoot < -8
        Behavior on y { enabled: grid.refreshing; NumberAnimation { duration: 150 } }
    }
}
