import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// "Connect my QUOVAN apps": the details that would be shared, and the share.
HudPanel {
    id: card
    objectName: "connectCard"

    required property VonuAppsPageController controller

    padding: 16
    glow: 0.4

    ColumnLayout {
        width: card.width - 2 * card.padding
        spacing: 10

        RowLayout {
            spacing: 10
            Icon { name: "hub"; color: Hud.accent }
            Label {
                Layout.fillWidth: true
                text: qsTranslate("vonu", "Connect my QUOVAN apps")
                elide: Text.ElideRight
                color: Hud.text
                font.pixelSize: Hud.titleMediumSize
                font.weight: Font.Bold
            }
        }
        Label {
            Layout.fillWidth: true
            text: qsTranslate("vonu", "Shares these details with every QUOVAN app on this device, so you enter them once.")
            wrapMode: Text.Wrap
            color: Hud.muted
            font.pixelSize: Hud.bodySmallSize
        }
        Flow {
            objectName: "detailChips"
            Layout.fillWidth: true
            visible: card.controller.chips.length > 0
            spacing: 6
            Repeater {
                model: card.controller.chips
                Rectangle {
                    required property var modelData
                    objectName: "chip_" + modelData.key
                    width: Math.min(chipLabel.implicitWidth + 16, card.width - 2 * card.padding)
                    height: 26
                    radius: 13
                    color: Hud.chip
                    border.width: 1
                    border.color: Hud.outline
                    Label {
                        id: chipLabel
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 16)
                        elide: Text.ElideRight
                        text: parent.modelData.text
                        textFormat: Text.PlainText
                        color: Hud.text
                        font.pixelSize: Hud.bodySmallSize
                    }
                }
            }
        }
        Label {
            objectName: "nothingToShare"
            Layout.fillWidth: true
            visible: card.controller.chips.length === 0
            text: qsTranslate("vonu", "Nothing to share yet — fill in your details in this app first.")
            wrapMode: Text.Wrap
            color: Hud.muted
            font.pixelSize: Hud.bodySmallSize
        }
        HudTonalButton {
            objectName: "connectButton"
            text: qsTranslate("vonu", "Connect")
            glyph: card.controller.connecting ? "" : "link"
            enabled: card.controller.canConnect
            onClicked: card.controller.connectApps()
            BusyIndicator {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                visible: card.controller.connecting
                running: visible
            }
        }
    }
}
