import QtQuick
import Lumbrel

// A post's video as the feed shows it, made once the host has registered
// the plug-ins (after the application's entry has returned).
Rectangle {
    color: "black"

    Loader {
        id: loader
        objectName: "videoLoader"
        anchors.fill: parent
        active: false
        sourceComponent: PostVideo {
            objectName: "postVideo"
            url: videoCheckClip
            autoplay: true
        }
    }
    Timer {
        interval: 0
        running: true
        onTriggered: loader.active = true
    }
}
