import QtQuick
import Lumbrel
import QtQuick.Layouts

// One help topic: its icon, title and summary; opened, its purpose, steps,
// how it works and tips.
Rectangle {
    id: card

    required property var topic
    signal toggled()

    implicitHeight: lines.implicitHeight + 24
    radius: 14
    color: Hud.surface
    border.width: 1
    border.color: Hud.alpha(Hud.accent, 0.22)

    component Paragraph: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Hud.text
        font.pixelSize: Hud.bodyMediumSize
    }
    // A list under its heading, left out with it when empty.
    component Points: ColumnLayout {
        id: points
        property string heading
        property var items: []
        property bool numbered: false
        Layout.fillWidth: true
        visible: items.length > 0
        spacing: 2
        Paragraph {
            text: points.heading
            font.weight: Font.DemiBold
            color: Hud.accent
        }
        Repeater {
            model: points.items
            Paragraph {
                required property int index
                required property string modelData
                text: (points.numbered ? (index + 1) + "." : "•") + " " + modelData
            }
        }
    }

    ColumnLayout {
        id: lines
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Text {
                Layout.alignment: Qt.AlignTop
                text: card.topic.icon
                textFormat: Text.PlainText
                font.pixelSize: 22
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Paragraph {
                    text: card.topic.title
                    font.weight: Font.DemiBold
                }
                Paragraph {
                    visible: text.length > 0
                    text: card.topic.summary
                    color: Hud.muted
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Icon {
                Layout.alignment: Qt.AlignVCenter
                name: card.topic.expanded ? "expand_less" : "expand_more"
                color: Hud.muted
            }
        }
        Paragraph {
            visible: card.topic.expanded && text.length > 0
            text: card.topic.purpose
        }
        Points {
            visible: card.topic.expanded && items.length > 0
            heading: qsTranslate("vonu", "Steps")
            items: card.topic.steps
            numbered: true
        }
        Points {
            visible: card.topic.expanded && items.length > 0
            heading: qsTranslate("vonu", "How it works")
            items: card.topic.flow
        }
        Points {
            visible: card.topic.expanded && items.length > 0
            heading: qsTranslate("vonu", "Tips")
            items: card.topic.tips
        }
    }

    TapHandler {
        onTapped: card.toggled()
    }
    Accessible.role: Accessible.Button
    Accessible.name: topic.title
}
