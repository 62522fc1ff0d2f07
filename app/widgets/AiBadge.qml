import QtQuick
import Lumbrel
import QtQuick.Controls

// The pill that marks a post made or changed with AI.
Rectangle {
    id: badge

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: "#EDE9FE"

    Label {
        id: label
        anchors.centerIn: parent
        text: "🤖 " + qsTr("AI-made")
        color: "#5B21B6"
        font.pixelSize: 11
        font.weight: Font.Bold
    }
    HoverHandler {
        id: hover
    }
    TapHandler {
        id: press
        longPressThreshold: 0.5
    }
    HudToolTip {
        visible: hover.hovered || press.pressed
        text: qsTr("Made or changed with AI")
    }
}
