import QtQuick
import Lumbrel
import QtQuick.Controls

// A chosen photo or video as a rounded square: the picture itself, or for a
// video (or a file not read into memory) an icon over its name; a small
// round button in the corner removes it.
Item {
    id: thumb

    required property string name
    // The picture as a data address; empty for a video or a file kept as a path.
    required property string preview
    required property bool isVideo
    property real size: 96

    signal removeRequested()

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: 10
        clip: true
        color: thumb.preview.length > 0 ? "transparent" : Hud.containerHighest

        Column {
            anchors.centerIn: parent
            width: parent.width - 12
            visible: thumb.preview.length === 0
            spacing: 4
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: thumb.isVideo ? "videocam" : "image"
                size: Math.min(32, thumb.size / 3)
                color: Hud.accent
            }
            Text {
                width: parent.width
                text: thumb.name
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Hud.text
                font.pixelSize: 10
            }
        }
        Image {
            objectName: "thumbPicture"
            anchors.fill: parent
            visible: thumb.preview.length > 0
            source: thumb.preview
            sourceSize: Qt.size(thumb.size * 2, thumb.size * 2)
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
    }

    AbstractButton {
        objectName: "removeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 2
        width: 22
        height: 22
        Accessible.name: qsTr("Remove")
        onClicked: thumb.removeRequested()
        background: Rectangle { radius: 11; color: Qt.rgba(0, 0, 0, 0.54) }
        contentItem: Icon { name: "close"; size: 16; color: "white" }
    }
}
