import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Controls.Material

// A button in the HUD look. "filled": accent background (the default);
// "danger": red background; "outlined": accent text and border; "text":
// accent text alone. A filled button shows a small spinner instead of its
// label while busy, or beside `busyText` when it has one.
Button {
    id: button

    property bool busy: false
    property string busyText
    readonly property bool busyLabelled: busy && busyText.length > 0
    property string kind: "filled"
    readonly property bool solid: kind === "filled" || kind === "danger"
    readonly property color fill: kind === "danger" ? Hud.dangerFill : Hud.accent
    readonly property color ink: kind === "danger" ? Hud.onDanger : solid ? Hud.onAccent : Hud.accent
    // A Material icon before the label, when given.
    property string glyph

    enabled: !busy
    leftPadding: solid ? 18 : 14
    rightPadding: solid ? 18 : 14
    topPadding: solid ? 14 : 10
    bottomPadding: solid ? 14 : 10
    font.weight: solid ? Font.ExtraBold : Font.Bold
    font.letterSpacing: solid ? 1.0 : 0.6
    font.capitalization: Font.MixedCase
    font.pixelSize: 14

    background: Rectangle {
        radius: 12
        implicitHeight: button.kind === "text" ? 40 : 48
        color: button.solid ? (button.enabled || button.busy ? button.fill : Hud.alpha(button.fill, 0.4))
                            : button.hovered || button.down ? Hud.alpha(Hud.accent, 0.10) : "transparent"
        opacity: button.solid && button.down ? 0.85 : 1
        border.width: button.visualFocus ? 2 : button.kind === "outlined" ? 1 : 0
        border.color: button.visualFocus ? Hud.text : Hud.alpha(Hud.accent, 0.6)
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth + (icon.visible ? icon.width + 8 : 0)
        implicitHeight: Math.max(label.implicitHeight, 20)

        Row {
            anchors.centerIn: parent
            visible: !button.busy || button.busyLabelled
            spacing: 8
            opacity: button.solid || button.enabled ? 1 : 0.5

            Icon {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                visible: button.glyph.length > 0 && !button.busy
                name: button.glyph
                size: 20
                color: button.ink
            }
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.busyLabelled
                running: visible
                width: 18
                height: 18
                padding: 0
                Material.accent: button.ink
            }
            Text {
                id: label
                objectName: "buttonLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, button.availableWidth - (icon.visible || button.busyLabelled ? 28 : 0))
                text: button.busyLabelled ? button.busyText : button.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: button.font
                color: button.ink
            }
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy && !button.busyLabelled
            running: visible
            width: 20
            height: 20
            padding: 0
        }
    }
}
