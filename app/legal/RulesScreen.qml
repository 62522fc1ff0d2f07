import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The platform's and the sharing rules, to read and accept before going on.
Page {
    id: page
    objectName: "rulesScreen"

    required property Api api
    required property var status
    required property bool platformNeeded
    required property bool socialNeeded

    title: qsTr(controller.title)

    RulesScreenController {
        id: controller
        api: page.api
        status: page.status
        platformNeeded: page.platformNeeded
        socialNeeded: page.socialNeeded
        onAccepted: Root.navigator.pop(true)
    }

    header: TitleBar {
        title: page.title
        showBack: true
        onBack: Root.navigator.pop(false)
    }
    background: HudBackdrop {}

    component RulePoints: Rectangle {
        property var points: []
        Layout.fillWidth: true
        implicitHeight: pointColumn.implicitHeight + 24
        radius: 14
        color: Hud.containerHighest
        ColumnLayout {
            id: pointColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 6
            Repeater {
                model: parent.parent.points
                Label {
                    required property string modelData
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: "•  " + modelData
                    color: Hud.text
                }
            }
        }
    }

    component Tick: HudCheckBox {
        Layout.fillWidth: true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: HudScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: Math.min(scroller.width - 32, 720)
            spacing: 12

            Label {
                Layout.fillWidth: true
                visible: page.platformNeeded
                wrapMode: Text.Wrap
                text: qsTr(controller.introduction)
                color: Hud.text
            }
            RulePoints {
                visible: page.platformNeeded
                points: controller.platformPoints
            }
            Label {
                Layout.fillWidth: true
                visible: page.socialNeeded
                wrapMode: Text.Wrap
                text: qsTr("A few rules for sharing posts, stories, videos and comments.")
                color: Hud.text
            }
            RulePoints {
                visible: page.socialNeeded
                points: controller.socialPoints
            }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                    model: [
                        { key: "guidelines", label: qsTr("Community Guidelines") },
                        { key: "terms", label: qsTr("Terms & Conditions") },
                        { key: "privacy", label: qsTr("Privacy Policy") },
                        { key: "grievance", label: qsTr("Grievance Officer") }
                    ]
                    HudButton {
                        required property var modelData
                        kind: "text"
                        text: modelData.label
                        onClicked: controller.open(modelData.key)
                    }
                }
            }
            Tick {
                objectName: "platformTick"
                visible: page.platformNeeded
                text: controller.platformAcceptText
                checked: controller.platformTicked
                onToggled: controller.platformTicked = checked
            }
            Tick {
                objectName: "privacyTick"
                visible: page.platformNeeded
                text: controller.privacyText
                checked: controller.privacyTicked
                onToggled: controller.privacyTicked = checked
            }
            Tick {
                objectName: "socialTick"
                visible: page.socialNeeded
                text: controller.socialAcceptText
                checked: controller.socialTicked
                onToggled: controller.socialTicked = checked
            }
            Label {
                objectName: "rulesError"
                Layout.fillWidth: true
                visible: controller.error.length > 0
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: qsTr(controller.error)
                color: Hud.danger
            }
            HudButton {
                objectName: "acceptButton"
                Layout.fillWidth: true
                text: controller.saving ? qsTr("Saving…") : qsTr("I accept, continue")
                enabled: controller.ready && !controller.saving
                onClicked: controller.accept()
            }
            HudButton {
                objectName: "notNowButton"
                Layout.alignment: Qt.AlignHCenter
                kind: "text"
                text: qsTr("Not now")
                onClicked: Root.navigator.pop(false)
            }
        }
    }
}
