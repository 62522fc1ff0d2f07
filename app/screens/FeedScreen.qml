import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The Home tab: the stories bar, the followed posts page by page, and the
// suggestions, in one column that builds only the cards on screen.
Item {
    id: screen
    objectName: "feedScreen"

    // The width of the column of cards, so the shell can keep its button beside it.
    readonly property alias columnWidth: list.width

    function reload() {
        controller.reload()
    }
    function scrollToTop() {
        list.positionViewAtBeginning()
    }

    FeedScreenController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
    }
    Component.onCompleted: controller.reload()

    component StoryBubble: ItemDelegate {
        id: bubble
        property string label
        property alias picture: pictureHolder.data
        signal longPressed()
        width: 78
        height: 96
        padding: 0
        focusPolicy: Qt.StrongFocus
        Accessible.name: label
        background: Rectangle {
            radius: 12
            color: bubble.down ? Hud.alpha(Hud.accent, 0.12) : "transparent"
            border.width: bubble.visualFocus ? 2 : 0
            border.color: Hud.text
        }
        contentItem: Column {
            spacing: 4
            Item {
                id: pictureHolder
                width: 78
                height: 68
            }
            Label {
                objectName: "storyLabel"
                width: 78
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: bubble.label
                color: Hud.text
                font.pixelSize: 11
            }
        }
        onPressAndHold: bubble.longPressed()
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.loading && list.count === 0
        running: visible
    }

    Column {
        objectName: "feedError"
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        spacing: 8
        visible: !controller.loading && controller.error.length > 0 && list.count === 0
        EmptyState {
            width: parent.width
            icon: "wifi_off"
            text: qsTr(controller.error)
        }
        HudButton {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Try again")
            onClicked: controller.reload()
        }
    }

    ListView {
        id: list
        objectName: "feedList"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Hud.columnWidth)
        visible: !(controller.loading && count === 0) && !(controller.error.length > 0 && count === 0)
        model: controller.posts
        spacing: 12
        reuseItems: false
        cacheBuffer: 400
        boundsBehavior: Flickable.DragAndOvershootBounds
        // Beside the column of cards, not over their pictures.
        ScrollBar.vertical: HudScrollBar {
            parent: list.parent
            anchors.top: list.top
            anchors.bottom: list.bottom
            // In a narrow window the column fills it; then over its edge.
            x: Math.min(list.x + list.width, parent.width - width)
        }
        // Pulling the top of the list down past this distance refreshes.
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
            function onChanged() { if (!controller.loading) list.refreshing = false }
        }

        header: Column {
            width: list.width
            ListView {
                objectName: "storiesBar"
                width: parent.width
                height: 104
                orientation: ListView.Horizontal
                leftMargin: 8
                rightMargin: 8
                topMargin: 8
                spacing: 4
                model: controller.rings
                header: StoryBubble {
                    visible: controller.showAddBubble
                    width: visible ? 82 : 0
                    label: qsTr("Your story")
                    onClicked: controller.addStory()
                    picture: Item {
                        anchors.fill: parent
                        Avatar {
                            anchors.centerIn: parent
                            size: 60
                            name: Root.session.username
                        }
                        Rectangle {
                            x: 39 + 30 - width + 2 + 4
                            y: 4 + 60 - height + 2
                            width: 22
                            height: 22
                            radius: 11
                            color: Hud.pink
                            BoxShadow { z: -1; blur: 8; radius: 11; color: Hud.pink }
                            Icon { anchors.centerIn: parent; name: "add"; size: 20; color: "white" }
                        }
                    }
                }
                delegate: StoryBubble {
                    required property var modelData
                    required property int index
                    label: controller.ringLabel(index, Root.lang)
                    onClicked: controller.watch(index)
                    onLongPressed: if (modelData.owner === Root.session.username) controller.addStory()
                    picture: Avatar {
                        anchors.centerIn: parent
                        size: 60
                        ring: true
                        unseen: modelData.unseen
                        imageUrl: modelData.avatar
                        name: modelData.name
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Hud.outline
            }
            Item { width: 1; height: 12 }
        }

        delegate: PostView {
            required property int index
            width: list.width
            openable: true
            onChanged: updated => controller.store("posts", index, updated)
            onOpenRequested: controller.open("posts", index)
        }

        footer: Column {
            width: list.width
            spacing: 0

            Item {
                width: parent.width
                height: controller.hasMore ? 72 : 0
                visible: controller.hasMore
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: controller.loadingMore
                    running: visible
                }
                HudButton {
                    objectName: "loadMoreButton"
                    anchors.centerIn: parent
                    visible: !controller.loadingMore
                    kind: "outlined"
                    text: qsTr("Load more")
                    onClicked: controller.loadMore()
                }
            }
            EmptyState {
                objectName: "feedEmpty"
                width: parent.width
                visible: list.count === 0
                height: visible ? implicitHeight : 0
                icon: "people"
                text: qsTr(controller.emptyText)
            }
            Label {
                visible: suggestions.count > 0
                leftPadding: 14
                topPadding: 16
                bottomPadding: 4
                text: qsTr("Suggested posts")
                color: Hud.text
                font.pixelSize: Hud.titleMediumSize
                font.weight: Font.Bold
            }
            Repeater {
                id: suggestions
                model: controller.suggested
                delegate: PostView {
                    required property int index
                    width: list.width
                    openable: true
                    onChanged: updated => controller.store("suggested", index, updated)
                    onOpenRequested: controller.open("suggested", index)
                }
            }
            Item { width: 1; height: 80 }
        }
    }

    ScrollKeys {
        view: list
    }

    PullSpinner {
        objectName: "pullSpinner"
        anchors.horizontalCenter: list.horizontalCenter
        y: list.refreshing ? 12 : Math.min(-list.verticalOvershoot, list.pullDistance) - height - 4
        progress: -list.verticalOvershoot / list.pullDistance
        running: list.refreshing
        visible: list.visible && (list.refreshing || list.verticalOvershoot < -8)
        Behavior on y { enabled: list.refreshing; NumberAnimation { duration: 150 } }
    }
}
