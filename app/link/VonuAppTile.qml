import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// One sibling app: its emoji, name and line; a tap opens it in the browser.
ItemDelegate {
    id: tile
    objectName: "appTile_" + app.id

    // "id", "emoji", "name", "about".
    required property var app
    signal opened()

    padding: 12
    background: Rectangle {
        radius: 14
        color: tile.hovered ? Hud.alpha(Hud.accent, 0.10) : Hud.alpha(Hud.surface, Hud.dark ? 0.72 : 0.9)
        border.width: 1
        border.color: Hud.outline
    }
    contentItem: RowLayout {
        spacing: 14
        Text {
            text: tile.app.emoji
            textFormat: Text.PlainText
            font.pixelSize: 28
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.app.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Hud.text
                font.weight: Font.Bold
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: tile.app.about
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Hud.muted
                font.pixelSize: Hud.bodySmallSize
            }
        }
        Icon {
            name: "open_in_new"
            size: 20
            color: Hud.muted
        }
    }
    onClicked: tile.opened()
}
