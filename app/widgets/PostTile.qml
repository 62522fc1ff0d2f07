import QtQuick
import Lumbrel

// One square cell of a picture grid: the post's cover, or a placeholder,
// with a corner mark for carousels and videos.
Item {
    id: tile

    required property var post
    readonly property bool showsCover: post.cover.length > 0 && !VFormat.isVideoUrl(post.cover)
    readonly property string mark: post.media.length > 1 ? "collections" : post.isVideo ? "videocam" : ""

    signal tapped()
    signal longPressed()

    implicitWidth: 120
    implicitHeight: width
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Post by %1").arg(post.name.length > 0 ? post.name : post.owner)
    Accessible.description: post.caption
    Keys.onSpacePressed: tile.tapped()
    Keys.onReturnPressed: tile.tapped()
    Keys.onEnterPressed: tile.tapped()

    Rectangle {
        objectName: "placeholder"
        anchors.fill: parent
        visible: !cover.visible
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#34082E" }
            GradientStop { position: 1; color: "#120B32" }
        }
        Icon {
            objectName: "placeholderIcon"
            anchors.centerIn: parent
            name: tile.post.kind === "video" ? "play_circle_filled" : "image"
            size: 34
            color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.8)
        }
    }
    Image {
        id: cover
        objectName: "cover"
        anchors.fill: parent
        visible: tile.showsCover && status !== Image.Error
        source: tile.showsCover ? Root.session.api.abs(tile.post.cover) : ""
        // Decoded for a cell of a three-column grid of the widest column, at
        // twice its pixels, never for the sizes layout passes through: each
        // new decode size would fetch the cover again.
        sourceSize: Qt.size(Hud.columnWidth / 3 * 2, Hud.columnWidth / 3 * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        clip: true
    }
    Icon {
        id: cornerMark
        objectName: "cornerMark"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 6
        visible: false
        name: tile.mark
        size: 18
        color: "white"
    }
    SoftGlow {
        anchors.fill: cornerMark
        visible: tile.mark.length > 0
        source: cornerMark
        color: "black"
        blur: 6
    }
    TapHandler {
        // A press held into a long-press ends without a tap, even when what
        // the long-press opened took the release.
        property bool held: false
        onPressedChanged: if (pressed) held = false
        onTapped: if (!held) tile.tapped()
        onLongPressed: {
            held = true
            tile.longPressed()
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: tile.activeFocus
        color: "transparent"
        border.width: 2
        border.color: Hud.text
    }
}
