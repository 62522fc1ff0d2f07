import QtQuick
import Lumbrel
import QtQuick.Controls

// A placement's button: primary ones filled (white on a coloured placement),
// the others outlined. An empty address leaves it disabled.
Button {
    id: button

    property string url
    property bool primary: true
    property bool colored: false
    property color ink: Hud.text
    property string glyph
    readonly property color fill: colored ? "white" : Hud.accent
    readonly property color label: primary ? (colored ? "#121212" : Hud.onAccent) : (colored ? ink : Hud.accent)

    enabled: url.length > 0
    onClicked: Root.places.open(url)
    padding: 10
    leftPadding: 16
    rightPadding: 16
    opacity: enabled ? 1 : 0.5

    background: Rectangle {
        implicitHeight: 38
        radius: 10
        color: button.primary ? button.fill : "transparent"
        border.width: button.primary ? (button.visualFocus ? 2 : 0) : 1
        border.color: button.primary ? Hud.text : button.label
    }
    contentItem: Row {
        spacing: 6
        Icon {
            visible: button.glyph.length > 0
            name: button.glyph
            size: 18
            color: button.label
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: button.text
            textFormat: Text.PlainText
            color: button.label
            font.pixelSize: 14
            font.weight: Font.Bold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
