import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// One conversation of the inbox: who, the last message, when, and how many unread.
ItemDelegate {
    id: row

    required property var modelData
    readonly property bool unread: modelData.unread > 0

    Accessible.name: modelData.name
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10

    contentItem: RowLayout {
        spacing: 14
        Avatar {
            imageUrl: row.modelData.avatar
            name: row.modelData.name
            size: 46
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "threadName"
                Layout.fillWidth: true
                text: row.modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Hud.text
                font.pixelSize: 15
                font.weight: row.unread ? Font.ExtraBold : Font.DemiBold
            }
            Label {
                objectName: "threadLast"
                Layout.fillWidth: true
                text: (row.modelData.lastMine ? qsTr("You") + ": " : "") + row.modelData.lastText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.unread ? Hud.text : Hud.muted
                font.pixelSize: Hud.bodyMediumSize
                font.weight: row.unread ? Font.Bold : Font.Normal
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignVCenter
            spacing: 6
            Label {
                Layout.alignment: Qt.AlignRight
                text: VFormat.ago(row.modelData.lastAt, Root.lang)
                textFormat: Text.PlainText
                color: Hud.muted
                font.pixelSize: Hud.bodySmallSize
            }
            Rectangle {
                objectName: "unreadBadge"
                Layout.alignment: Qt.AlignRight
                visible: row.unread
                implicitWidth: Math.max(20, count.implicitWidth + 12)
                implicitHeight: 20
                radius: 10
                color: Hud.pink
                NeonGlow {
                    anchors.fill: parent
                    z: -1
                    color: Hud.pink
                    strength: 0.6
                    radius: 10
                }
                Text {
                    id: count
                    objectName: "unreadCount"
                    anchors.centerIn: parent
                    text: row.modelData.unread
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }
        }
    }
}
