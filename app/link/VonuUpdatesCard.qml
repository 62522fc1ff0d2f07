import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// "Updates": this app's state, other apps' offers, and the check.
HudPanel {
    id: card
    objectName: "updatesCard"

    required property VonuAppsPageController controller

    padding: 16
    glow: 0.4

    component UpdateRow: RowLayout {
        id: row
        property string emoji
        property string title
        property string status
        property bool offered
        // This app's own update can be run from here.
        property bool runnable
        signal run()
        spacing: 12
        Text {
            Layout.preferredWidth: 32
            text: row.emoji
            textFormat: Text.PlainText
            font.pixelSize: 24
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Hud.text
                font.weight: Font.Bold
            }
            Label {
                objectName: "updateStatus"
                Layout.fillWidth: true
                text: row.status
                textFormat: Text.PlainText
                color: Hud.muted
                font.pixelSize: Hud.bodySmallSize
            }
        }
        Icon {
            visible: !row.offered
            name: "check_circle"
            color: "#2EBD6B"
        }
        HudButton {
            objectName: "updateButton"
            visible: row.offered && row.runnable
            kind: "outlined"
            text: qsTranslate("vonu", "Update")
            onClicked: row.run()
        }
        // Another app's offer, which that app installs itself.
        Label {
            objectName: "updateOffer"
            visible: row.offered && !row.runnable
            text: qsTranslate("vonu", "Update available")
            color: Hud.accent
            font.pixelSize: Hud.bodySmallSize
            font.weight: Font.Bold
        }
    }

    ColumnLayout {
        width: card.width - 2 * card.padding
        spacing: 10

        RowLayout {
            spacing: 10
            Icon { name: "system_update"; color: Hud.accent }
            Label {
                Layout.fillWidth: true
                text: qsTranslate("vonu", "Updates")
                color: Hud.text
                font.pixelSize: Hud.titleMediumSize
                font.weight: Font.Bold
            }
            BusyIndicator {
                objectName: "checkingSpinner"
                implicitWidth: 28
                implicitHeight: 28
                visible: card.controller.checking
                running: visible
            }
            ToolButton {
                objectName: "checkAgainButton"
                visible: !card.controller.checking
                Accessible.name: qsTranslate("vonu", "Check again")
                HudToolTip { text: parent.Accessible.name }
                contentItem: Icon { name: "refresh"; color: Hud.text }
                onClicked: card.controller.checkUpdates()
            }
        }
        UpdateRow {
            objectName: "selfUpdateRow"
            Layout.fillWidth: true
            emoji: card.controller.selfEmoji
            title: qsTranslate("vonu", "This app")
            status: card.controller.selfStatus
            offered: card.controller.hasSelfUpdate
            runnable: true
            onRun: card.controller.updateSelf()
        }
        Repeater {
            model: card.controller.otherUpdates
            UpdateRow {
                required property var modelData
                Layout.fillWidth: true
                emoji: modelData.emoji
                title: modelData.name
                status: modelData.status
                offered: true
            }
        }
        Label {
            objectName: "allUpToDate"
            Layout.fillWidth: true
            visible: card.controller.allUpToDate
            text: qsTranslate("vonu", "All your QUOVAN apps are up to date.")
            wrapMode: Text.Wrap
            color: Hud.muted
            font.pixelSize: Hud.bodySmallSize
        }
    }
}
