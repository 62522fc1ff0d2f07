import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The help centre: questions the server answers, the topics that work
// offline with their search, the support ticket and the web help.
Page {
    id: page
    objectName: "helpPage"

    VonuHelpPageController {
        id: controller
        help: Root.help
    }
    Component.onCompleted: controller.load()

    header: TitleBar {
        title: "🛟 " + qsTranslate("vonu", "Help & support")
        showBack: true
        onBack: Root.navigator.pop()
    }
    background: HudBackdrop {}

    component Card: Rectangle {
        default property alias content: inside.data
        Layout.fillWidth: true
        implicitHeight: inside.implicitHeight + 24
        radius: 14
        color: Hud.surface
        border.width: 1
        border.color: Hud.alpha(Hud.accent, 0.22)
        ColumnLayout {
            id: inside
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: HudScrollBar {}

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: scroller.width - 24
            spacing: 12

            Card {
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    HudTextField {
                        objectName: "vonu-help-ask"
                        Layout.fillWidth: true
                        compact: true
                        hint: qsTranslate("vonu", "Ask a question about this app")
                        text: controller.question
                        onTextEdited: controller.question = text
                        onAccepted: controller.sendQuestion()
                    }
                    HudButton {
                        objectName: "helpAskButton"
                        text: qsTranslate("vonu", "Ask")
                        busy: controller.asking
                        onClicked: controller.sendQuestion()
                    }
                }
                Repeater {
                    model: controller.questions
                    ColumnLayout {
                        id: chat
                        required property var modelData
                        required property int index
                        objectName: "helpChat" + index
                        Layout.fillWidth: true
                        spacing: 6
                        Text {
                            Layout.fillWidth: true
                            text: "❓ " + chat.modelData.question
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Hud.text
                            font.pixelSize: Hud.bodyMediumSize
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "helpAnswer"
                            Layout.fillWidth: true
                            visible: chat.modelData.answered
                            text: chat.modelData.answer
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Hud.text
                            font.pixelSize: Hud.bodyMediumSize
                        }
                        Flow {
                            Layout.fillWidth: true
                            visible: chat.modelData.sources.length > 0
                            spacing: 6
                            Repeater {
                                model: chat.modelData.sources
                                HudButton {
                                    required property var modelData
                                    required property int index
                                    objectName: "helpSource" + index
                                    kind: "outlined"
                                    topPadding: 4
                                    bottomPadding: 4
                                    font.pixelSize: 12
                                    text: "📖 " + modelData.title
                                    onClicked: controller.openSource(modelData.id)
                                }
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "helpOffline"
                Layout.fillWidth: true
                visible: controller.offline
                text: qsTranslate("vonu", "No internet — showing the help saved on this device.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Hud.danger
                font.pixelSize: Hud.bodySmallSize
            }

            HudTextField {
                objectName: "vonu-help-search"
                Layout.fillWidth: true
                compact: true
                icon: "search"
                hint: qsTranslate("vonu", "Search help")
                text: controller.search
                onTextEdited: controller.search = text
            }

            Repeater {
                model: controller.shown
                VonuHelpTopicCard {
                    required property var modelData
                    objectName: modelData.key
                    Layout.fillWidth: true
                    topic: modelData
                    onToggled: controller.toggle(modelData.key)
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                HudButton {
                    objectName: "helpContactButton"
                    kind: "outlined"
                    text: "🎫 " + qsTranslate("vonu", "Contact support")
                    onClicked: controller.contact()
                }
                HudButton {
                    objectName: "helpWebButton"
                    kind: "text"
                    text: "📚 " + qsTranslate("vonu", "Open the full Help Center")
                    onClicked: Root.help.openWebHelp()
                }
            }
        }
    }
}
