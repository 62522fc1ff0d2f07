import QtQuick
import Lumbrel
import QtQuick.Controls

// One message: on the right in the accent gradient for the member's own, on
// the left on a raised surface for the other's, with its time below.
Item {
    id: row

    required property string text
    required property bool mine
    required property string time
    property real maximumWidth: 400

    readonly property color ink: mine ? "white" : Hud.text
    implicitHeight: bubble.height

    NeonGlow {
        anchors.fill: bubble
        visible: row.mine
        color: Hud.accent
        strength: 0.35
        radius: 16
    }
    Rectangle {
        id: bubble
        readonly property real padding: 12
        anchors.right: row.mine ? parent.right : undefined
        anchors.left: row.mine ? undefined : parent.left
        width: Math.min(row.maximumWidth, Math.max(natural.implicitWidth, clockText.implicitWidth) + 2 * padding)
        height: body.height + clockText.height + 2 + 2 * 8
        radius: 16
        color: Hud.containerHighest
        gradient: row.mine ? mineFill : null
        Gradient {
            id: mineFill
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Hud.accent }
            GradientStop { position: 1; color: Hud.secondary }
        }
        // The corner at the bottom on the sender's side, rounded less.
        Rectangle {
            width: 16
            height: 16
            radius: 4
            anchors.bottom: parent.bottom
            anchors.right: row.mine ? parent.right : undefined
            anchors.left: row.mine ? undefined : parent.left
            color: row.mine ? Hud.secondary : Hud.containerHighest
        }
        // The text's width unwrapped, apart from the wrapped one it sizes.
        Text {
            id: natural
            visible: false
            text: row.text
            textFormat: Text.PlainText
            font: body.font
        }
        Text {
            id: body
            objectName: "messageText"
            x: bubble.padding
            y: 8
            width: bubble.width - 2 * bubble.padding
            text: row.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: row.ink
            font.pixelSize: 15
        }
        Text {
            id: clockText
            objectName: "messageTime"
            anchors.right: parent.right
            anchors.rightMargin: bubble.padding
            anchors.top: body.bottom
            anchors.topMargin: 2
            text: row.time
            color: row.mine ? Qt.rgba(1, 1, 1, 0.75) : Hud.muted
            font.pixelSize: 10
        }
    }
}
