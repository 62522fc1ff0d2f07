import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The stories of the feed's rings, full screen on black, one member after
// another, with a segmented progress bar over the current member's stories.
Page {
    id: page
    objectName: "storyViewer"

    required property var rings
    required property int start

    // How far the current story's time has run, 0 to 1; the bar animates it.
    property real progress: 0

    function restartBar() {
        bar.stop()
        progress = 0
        bar.duration = controller.barDuration
        if (controller.barRunning) {
            bar.start()
            if (controller.held)
                bar.pause()
        }
    }

    focus: true
    // The keys belong to the viewer from the moment it is shown.
    Component.onCompleted: forceActiveFocus()
    background: Rectangle { color: "black" }
    Keys.onLeftPressed: controller.prev()
    Keys.onRightPressed: controller.next()
    Keys.onSpacePressed: controller.toggleHeld()
    Keys.onEscapePressed: controller.close()
    Keys.onBackPressed: controller.close()

    StoryViewerController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
        rings: page.rings
        start: page.start
    }

    NumberAnimation {
        id: bar
        objectName: "storyBar"
        target: page
        property: "progress"
        from: 0
        to: 1
        duration: 5000
        onFinished: controller.next()
    }

    Connections {
        target: controller
        function onBarRestarted() { page.restartBar() }
        function onHeldChanged() {
            if (!bar.running)
                return
            if (controller.held)
                bar.pause()
            else
                bar.resume()
        }
        function onCloseRequested(owners) { Root.navigator.pop(owners) }
    }

    // The story.
    BusyIndicator {
        objectName: "storyLoading"
        anchors.centerIn: parent
        visible: controller.loading || !controller.hasSet
        running: visible
        palette.dark: Hud.pink
    }
    Repeater {
        // A fresh player for every showing of a video story.
        model: controller.hasSet && controller.item.isVideo ? [controller.itemKey] : []
        PostVideo {
            objectName: "storyVideo"
            anchors.fill: parent
            url: controller.mediaUrl
            autoplay: true
            loop: false
            controls: false
            onDurationKnown: milliseconds => controller.videoLength(milliseconds)
        }
    }
    Image {
        id: picture
        objectName: "storyPicture"
        anchors.fill: parent
        visible: controller.hasSet && !controller.item.isVideo
        source: visible ? controller.mediaUrl : ""
        sourceSize: Qt.size(1920, 1920)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
    Icon {
        objectName: "brokenPicture"
        anchors.centerIn: parent
        visible: picture.visible && picture.status === Image.Error
        name: "broken_image"
        size: 60
        color: Qt.rgba(1, 1, 1, 0.54)
    }

    // Tap zones: back on the left third, on over the rest; holding pauses.
    Item {
        objectName: "backZone"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width / 3
        TapHandler {
            onTapped: controller.prev()
            onPressedChanged: controller.held = pressed
        }
    }
    Item {
        objectName: "forwardZone"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width - parent.width / 3
        TapHandler {
            onTapped: controller.next()
            onPressedChanged: controller.held = pressed
        }
        DragHandler {
            objectName: "closeSwipe"
            target: null
            xAxis.enabled: false
            onActiveChanged: if (!active) controller.swipeEnded(centroid.velocity.y)
        }
    }

    // A shade under the bar and the header, so they read over bright pictures.
    Rectangle {
        width: parent.width
        height: 96
        visible: controller.hasSet
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.45) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    // The progress bar: one segment per story of the member.
    Row {
        id: segments
        objectName: "storySegments"
        x: 8
        y: 8
        width: parent.width - 16
        visible: controller.hasSet
        Repeater {
            model: controller.count
            Item {
                id: segment
                required property int index
                readonly property real filled: index < controller.index ? 1
                                              : index === controller.index ? page.progress : 0
                width: segments.width / controller.count
                height: 3
                Rectangle {
                    id: track
                    x: 2
                    width: parent.width - 4
                    height: 3
                    radius: 1.5
                    color: Qt.rgba(1, 1, 1, 0.24)
                }
                Item {
                    objectName: "segmentFill"
                    x: 2
                    width: track.width * segment.filled
                    height: 3
                    visible: width > 0
                    BoxShadow {
                        blur: 6
                        radius: 1.5
                        color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.8)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 1.5
                        color: "white"
                    }
                }
            }
        }
    }

    // The header: who, how long ago, and the way out.
    RowLayout {
        objectName: "storyHeader"
        x: 10
        y: 18
        width: parent.width - 14
        visible: controller.hasSet
        spacing: 10

        Avatar {
            imageUrl: controller.set.avatar
            name: controller.set.name
            size: 34
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: label.implicitHeight
            RowLayout {
                id: label
                width: parent.width
                spacing: 0
                visible: false
                // The name keeps its room; the age gives way first.
                Text {
                    objectName: "storyOwner"
                    Layout.preferredWidth: implicitWidth
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: controller.set.isMe ? qsTr("Your story") : controller.set.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    font.pixelSize: Hud.bodyMediumSize
                    font.weight: Font.ExtraBold
                }
                Text {
                    objectName: "storyAge"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    text: "   " + VFormat.ago(controller.item.createdAt, Root.lang)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 12
                }
            }
            SoftGlow {
                anchors.fill: label
                source: label
                color: "black"
                blur: 6
            }
        }
        AbstractButton {
            id: closeButton
            objectName: "closeButton"
            implicitWidth: 40
            implicitHeight: 40
            Accessible.name: qsTr("Close")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Close")
            onClicked: controller.close()
            contentItem: Item {
                Icon {
                    id: cross
                    anchors.centerIn: parent
                    name: "close"
                    size: 26
                    color: "white"
                    visible: false
                }
                SoftGlow {
                    anchors.fill: cross
                    source: cross
                    color: "black"
                    blur: 6
                }
            }
        }
    }

    // The caption and, on the member's own stories, how many saw it.
    Column {
        objectName: "storyFooter"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 20
        visible: controller.hasSet && (controller.item.caption.length > 0 || controller.item.views !== undefined)
        spacing: 10

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: controller.item.caption.length > 0
            width: Math.min(parent.width, caption.implicitWidth + 24)
            height: caption.implicitHeight + 16
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.54)
            Text {
                id: caption
                objectName: "storyCaption"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                text: controller.item.caption
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                font.pixelSize: 15
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: controller.item.views !== undefined
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "visibility"
                size: 18
                color: Qt.rgba(1, 1, 1, 0.7)
            }
            Text {
                objectName: "storyViews"
                anchors.verticalCenter: parent.verticalCenter
                text: controller.item.views + " " + (controller.item.views === 1 ? qsTr("view") : qsTr("views"))
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
    }
}
