import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// Reporting a profile, post, comment or conversation: a reason, an optional
// note, and the report.
HudSheet {
    id: sheet
    objectName: "reportSheet"

    required property Api api
    required property var reasons
    required property string kind
    required property var targetId
    required property string src
    required property string owner

    height: Math.min(content.implicitHeight + 28, parent ? parent.height : content.implicitHeight)
    interactive: true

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
        contentHeight: content.implicitHeight + 28
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: HudScrollBar {}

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
                wrapMode: Text.Wrap
                text: qsTr("What is wrong with it?")
                color: Hud.text
                font.pixelSize: Hud.titleMediumSize
                font.weight: Font.Bold
            }
            Repeater {
                model: sheet.reasons
                HudRadioButton {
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
            HudButton {
                objectName: "sendReportButton"
                Layout.fillWidth: true
                kind: "danger"
                text: controller.sending ? qsTr("Sending…") : qsTr("Send report")
                enabled: controller.canSend
                onClicked: controller.send()
            }
        }
    }
}
