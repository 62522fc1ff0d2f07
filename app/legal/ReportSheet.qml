import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material

// Reporting a profile, post, comment or conversation: a reason, an optional
// note, and the report.
Drawer {
    id: sheet
    objectName: "reportSheet"

    required property Api api
    required property var reasons
    required property string kind
    required property var targetId
    required property string src
    required property string owner

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: Math.min(content.implicitHeight + 48, parent ? parent.height : content.implicitHeight)
    modal: true
    interactive: true

    background: Rectangle {
        color: Hud.surface
        radius: 22
        border.width: 1
        border.color: Hud.alpha(Hud.accent, 0.35)
        // Square bottom corners.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 22
            color: Hud.surface
        }
    }

    ReportSheetController {
        id: controller
        api: sheet.api
        reasons: sheet.reasons
        kind: sheet.kind
        targetId: sheet.targetId
        src: sheet.src
        owner: sheet.owner
        onSent: Root.navigator.closeSheet(sheet, true)
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 8

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 36
                height: 4
                radius: 2
                color: Hud.outline
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("What is wrong with it?")
                color: Hud.text
                font.pixelSize: Hud.titleMediumSize
                font.weight: Font.Bold
            }
            Repeater {
                model: sheet.reasons
                RadioButton {
                    required property var modelData
                    objectName: "reason_" + modelData.key
                    Layout.fillWidth: true
                    text: modelData.label
                    font.pixelSize: 14
                    checked: controller.selectedKey === modelData.key
                    onToggled: if (checked) controller.selectedKey = modelData.key
                }
            }
            HudTextArea {
                objectName: "noteField"
                Layout.fillWidth: true
                label: qsTr("Anything else we should know (optional)")
                maximumLength: 1000
                onTextChanged: controller.note = text
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("The person is not told who reported them.")
                color: Hud.muted
                font.pixelSize: Hud.bodySmallSize
            }
            Label {
                objectName: "reportError"
                Layout.fillWidth: true
                visible: controller.error.length > 0
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: qsTr(controller.error)
                color: Hud.danger
            }
            Button {
                objectName: "sendReportButton"
                Layout.fillWidth: true
                text: controller.sending ? qsTr("Sending…") : qsTr("Send report")
                enabled: controller.canSend
                highlighted: true
                Material.accent: "#D32F2F"
                Material.foreground: "white"
                onClicked: controller.send()
            }
        }
    }
}
