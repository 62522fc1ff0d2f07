import QtQuick
import Lumbrel

// One card of a placement's sideways row: its picture, or else its emoji,
// its title, and its text when it has no picture.
Rectangle {
    id: card

    required property var modelData
    property color ink: Hud.text
    readonly property bool pictured: modelData.img.length > 0 && picture.status !== Image.Error

    signal opened(string url)

    width: 190
    radius: 12
    color: Hud.alpha(ink, 0.08)
    clip: true

    Column {
        id: lines
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4

        Image {
            id: picture
            width: parent.width
            height: Math.max(0, lines.height - title.height - lines.spacing)
            visible: card.pictured
            source: card.modelData.img
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
        Text {
            visible: !card.pictured && text.length > 0
            text: card.modelData.icon
            textFormat: Text.PlainText
            font.pixelSize: 24
        }
        Text {
            id: title
            width: parent.width
            text: card.modelData.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: card.ink
            font.pixelSize: Hud.titleSmallSize
            font.weight: Font.Medium
        }
        Text {
            width: parent.width
            visible: !card.pictured
            text: card.modelData.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: card.ink
            font.pixelSize: Hud.bodySmallSize
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: card.modelData.url.length > 0
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: card.opened(card.modelData.url)
    }
}
