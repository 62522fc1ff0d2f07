import QtQuick
import Lumbrel
import Qt5Compat.GraphicalEffects

// The post's cover in a square, with the big heart of a double tap.
Rectangle {
    id: area
    objectName: "postPicture"

    property var post
    property bool heart: false

    signal doubleTapped()

    implicitHeight: width
    color: "black"
    clip: true

    Image {
        anchors.fill: parent
        visible: status === Image.Ready
        source: area.post && area.post.cover.length > 0 && !VFormat.isVideoUrl(area.post.cover)
                ? Root.session.api.abs(area.post.cover) : ""
        sourceSize: Qt.size(Math.max(1, area.width) * 2, Math.max(1, area.height) * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    Icon {
        anchors.centerIn: parent
        visible: area.post && (area.post.cover.length === 0 || VFormat.isVideoUrl(area.post.cover))
        name: area.post && area.post.isVideo ? "play_circle_filled" : "image"
        size: 48
        color: Hud.alpha(Hud.pink, 0.8)
    }

    Item {
        objectName: "bigHeart"
        anchors.centerIn: parent
        width: 110
        height: 110
        opacity: area.heart ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        Icon {
            id: heartGlyph
            anchors.fill: parent
            name: "favorite"
            size: 110
            color: "white"
            visible: false
        }
        Glow {
            anchors.fill: heartGlyph
            source: heartGlyph
            color: Hud.alpha(Hud.pink, 0.9)
            radius: 30
            samples: 61
            spread: 0.2
            transparentBorder: true
        }
        Icon {
            anchors.fill: parent
            name: "favorite"
            size: 110
            color: "white"
        }
    }
    Timer {
        id: heartTimer
        interval: 700
        onTriggered: area.heart = false
    }
    TapHandler {
        enabled: area.post ? !area.post.isEmbed : false
        onDoubleTapped: area.flash()
    }

    function flash() {
        area.doubleTapped()
        area.heart = true
        heartTimer.restart()
    }
}
