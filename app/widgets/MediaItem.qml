import QtQuick
import Lumbrel

// One media item at full size: a picture, an inline video or a linked video.
Item {
    id: slot

    required property var item

    Image {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        visible: slot.item.kind === "picture" && status !== Image.Error
        source: slot.item.kind === "picture" ? slot.item.url : ""
        // Decoded for the widest column, never for the size layout passes
        // through: each new decode size would fetch the picture again.
        sourceSize: Qt.size(Hud.columnWidth * Screen.devicePixelRatio, Hud.columnWidth * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        clip: true
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Photo")
    }
    Rectangle {
        objectName: "brokenPicture"
        anchors.fill: parent
        visible: picture.status === Image.Error
        color: Qt.rgba(0, 0, 0, 0.26)
        Icon {
            anchors.centerIn: parent
            name: "broken_image"
            size: 40
            color: Qt.rgba(1, 1, 1, 0.7)
        }
    }
    Loader {
        id: view
        anchors.fill: parent
        Component.onCompleted: {
            if (slot.item.kind === "video" || slot.item.kind === "embed")
                setSource(slot.item.source, slot.item.properties)
        }
    }
}
