import QtQuick
import Lumbrel
import QtQuick.Controls

// The filled accent button; shows a small spinner instead of its label while busy.
Button {
    id: button

    property bool busy: false
    // A Material icon before the label, when given.
    property string glyph

    enabled: !busy
    leftPadding: 18
    rightPadding: 18
    topPadding: 14
    bottomPadding: 14
    font.weight: Font.ExtraBold
    font.letterSpacing: 1.0
    font.capitalization: Font.MixedCase
    font.pixelSize: 14

    background: Rectangle {
        radius: 12
        implicitHeight: 48
        color: button.enabled || button.busy ? Hud.accent : Hud.alpha(Hud.accent, 0.4)
        opacity: button.down ? 0.85 : 1
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, 20)

        Row {
            id: label
            anchors.centerIn: parent
            visible: !button.busy
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.glyph.length > 0
                name: button.glyph
                size: 20
                color: Hud.onAccent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: Hud.onAccent
            }
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            width: 20
            height: 20
            padding: 0
        }
    }
}
