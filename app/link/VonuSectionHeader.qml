import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The heading of one section of the apps page: emoji, title, how many apps,
// and the section's line below.
ColumnLayout {
    id: header
    objectName: "sectionHeader_" + section.id

    // "id", "emoji", "title", "blurb", already in the member's language.
    required property var section
    required property int count

    spacing: 2

    Row {
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: header.section.emoji
            textFormat: Text.PlainText
            font.pixelSize: 20
        }
        Label {
            objectName: "sectionTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, header.width - 80))
            text: header.section.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Hud.text
            font.pixelSize: Hud.titleMediumSize
            font.weight: Font.Bold
        }
        Rectangle {
            objectName: "sectionCount"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(22, countLabel.implicitWidth + 14)
            height: 20
            radius: 10
            color: Hud.alpha(Hud.accent, Hud.dark ? 0.24 : 0.16)
            Label {
                id: countLabel
                anchors.centerIn: parent
                text: header.count
                color: Hud.text
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
    Label {
        objectName: "sectionBlurb"
        Layout.fillWidth: true
        Layout.leftMargin: 28
        text: header.section.blurb
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Hud.muted
        font.pixelSize: Hud.bodySmallSize
    }
}
