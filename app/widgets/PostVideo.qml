import QtQuick
import QtQuick.Controls
import QtMultimedia
import Lumbrel

// An inline video with its loading, dropped and failed states and, when
// asked, its controls.
Rectangle {
    id: root
    objectName: "postVideo"

    required property string url
    // Shown until the video's own picture arrives.
    property string poster
    property bool autoplay: false
    property bool loop: true
    property bool controls: true
    readonly property alias video: video

    // The video's length, told once when it first becomes ready.
    signal durationKnown(real milliseconds)

    color: "black"
    implicitWidth: 400
    implicitHeight: 400

    PostVideoController {
        id: video
        url: root.url
        autoplay: root.autoplay
        loop: root.loop
        videoSink: output.videoSink
        onDurationKnown: milliseconds => root.durationKnown(milliseconds)
    }

    VideoOutput {
        id: output
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height * video.aspect)
        height: width / video.aspect
        visible: video.ready
    }

    Image {
        objectName: "videoPoster"
        anchors.fill: parent
        visible: !video.failed && !video.hasPicture && status === Image.Ready
        source: root.poster
        sourceSize: Qt.size(1080, 1080)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }

    Loader {
        anchors.fill: parent
        active: video.failed
        sourceComponent: Component {
            OpenExternalPanel {
                url: root.url
                thumb: ""
            }
        }
    }
    Text {
        objectName: "notHere"
        visible: video.failed
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Could not play here.")
        color: Qt.rgba(1, 1, 1, 0.7)
    }

    BusyIndicator {
        objectName: "loading"
        anchors.centerIn: parent
        visible: !video.ready && !video.failed
        running: visible
        palette.dark: Hud.pink
    }

    BusyIndicator {
        objectName: "buffering"
        anchors.centerIn: parent
        width: 44
        height: 44
        visible: video.ready && !video.dropped && video.buffering
        running: visible
        palette.dark: Hud.pink
    }

    Column {
        objectName: "droppedView"
        visible: video.ready && video.dropped
        anchors.centerIn: parent
        spacing: 10

        Text {
            id: droppedText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Connection dropped.")
            color: "white"
            layer.enabled: true
            layer.effect: SoftGlow { color: "black"; blur: 4 }
        }
        Button {
            id: tryAgain
            objectName: "tryAgain"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Try again")
            onClicked: video.resume()
            background: Rectangle { radius: 12; color: Hud.pink; implicitHeight: 40 }
            contentItem: Row {
                spacing: 6
                Icon { name: "refresh"; size: 20; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                Text { text: tryAgain.text; color: "white"; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    // The controls, only while the video plays on.
    Item {
        id: controlsLayer
        objectName: "controls"
        anchors.fill: parent
        visible: root.controls && video.ready && !video.dropped

        MouseArea {
            objectName: "pauseArea"
            anchors.fill: parent
            enabled: video.playing
            onClicked: video.pause()
        }

        Item {
            objectName: "playButton"
            anchors.centerIn: parent
            width: 60
            height: 60
            visible: !video.playing

            NeonGlow { anchors.fill: parent; radius: 30 }
            Rectangle {
                anchors.fill: parent
                radius: 30
                color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.25)
                border.width: 2
                border.color: Hud.pink
            }
            Icon { anchors.centerIn: parent; name: "play_arrow"; size: 36; color: "white" }
            TapHandler { onTapped: video.play() }
        }

        Row {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 10
            anchors.rightMargin: 4
            spacing: 8

            Text {
                objectName: "position"
                anchors.verticalCenter: parent.verticalCenter
                text: VFormat.clock(video.position)
                color: "white"
                font.pixelSize: 11
                font.weight: 600
                layer.enabled: true
                layer.effect: SoftGlow { color: "black"; blur: 4 }
            }
            Item {
                id: bar
                objectName: "progress"
                width: parent.width - x - mute.width - parent.spacing
                height: 28
                readonly property real total: Math.max(1, video.duration)

                Rectangle {
                    id: track
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.24)
                    Rectangle {
                        height: parent.height
                        radius: 2
                        width: parent.width * Math.min(1, video.buffered / bar.total)
                        color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.3)
                    }
                    Rectangle {
                        height: parent.height
                        radius: 2
                        width: parent.width * Math.min(1, video.position / bar.total)
                        color: Hud.pink
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onPressed: mouse => video.seek(bar.total * Math.max(0, Math.min(1, mouse.x / width)))
                    onPositionChanged: mouse => video.seek(bar.total * Math.max(0, Math.min(1, mouse.x / width)))
                }
            }
            AbstractButton {
                id: mute
                objectName: "muteButton"
                readonly property string tip: video.volume === 0 ? qsTr("Unmute") : qsTr("Mute")
                width: 32
                height: 28
                onClicked: video.toggleMute()
                HudToolTip { text: mute.tip }
                contentItem: Icon {
                    name: video.volume === 0 ? "volume_off" : "volume_up"
                    size: 20
                    color: "white"
                }
            }
        }
    }
}
