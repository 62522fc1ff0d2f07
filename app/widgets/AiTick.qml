import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The composer's switch for the AI-made label.
RowLayout {
    id: tick

    property bool checked: false
    signal toggled(bool checked)

    spacing: 12

    Label {
        text: "🤖"
        font.pixelSize: 22
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: qsTr("Made or changed with AI")
            color: Hud.text
            font.pixelSize: Hud.bodyMediumSize
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("It will be shown with an AI-made label, as the law requires.")
            color: Hud.muted
            font.pixelSize: Hud.bodySmallSize
            wrapMode: Text.Wrap
        }
    }
    HudSwitch {
        objectName: "aiSwitch"
        checked: tick.checked
        onToggled: tick.toggled(checked)
    }
}
