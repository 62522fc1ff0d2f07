import QtQuick
import Lumbrel
import QtQuick.Controls

// A centred modal dialog in the HUD look: surface colour, corners of 18 and a
// thin accent border, with its title above the content.
Dialog {
    id: dialog

    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    modal: true
    padding: 24
    topPadding: 12

    header: Text {
        visible: dialog.title.length > 0
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Hud.text
        font.pixelSize: Hud.titleMediumSize + 2
        font.weight: Font.ExtraBold
    }
    background: Rectangle {
        radius: 18
        color: Hud.surface
        border.width: 1
        border.color: Hud.alpha(Hud.accent, 0.35)
    }
}
