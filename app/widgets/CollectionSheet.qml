import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// Where to file a saved post: no collection, one of the member's, or a new
// one. Answers "none", a collection's id, or "new".
HudSheet {
    id: sheet
    objectName: "collectionSheet"

    required property var collections
    // The post's present collection id; undefined for none.
    property var current

    height: Math.min(content.implicitHeight + 32, parent ? parent.height * 0.8 : 600)

    component Choice: ItemDelegate {
        id: row
        property string glyph
        property string detail
        property bool marked: false
        Layout.fillWidth: true
        contentItem: RowLayout {
            spacing: 16
            Icon { name: row.glyph; color: Hud.text }
            Column {
                Layout.fillWidth: true
                Label {
                    width: parent.width
                    text: row.text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Hud.text
                }
                Label {
                    visible: row.detail.length > 0
                    text: row.detail
                    color: Hud.muted
                    font.pixelSize: Hud.bodySmallSize
                }
            }
            Icon {
                objectName: "checkMark"
                visible: row.marked
                name: "check"
                color: Hud.pink
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            y: 12
            width: parent.width
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 8
                width: 36
                height: 4
                radius: 2
                color: Hud.outline
            }
            Label {
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 8
                text: qsTr("Save to collection")
                color: Hud.text
                font.pixelSize: Hud.titleMediumSize
                font.weight: Font.Bold
            }
            Choice {
                objectName: "choiceNone"
                glyph: "bookmark"
                text: qsTr("Saved (no collection)")
                marked: sheet.current === undefined || sheet.current === null
                onClicked: Root.navigator.closeSheet(sheet, "none")
            }
            Repeater {
                model: sheet.collections
                Choice {
                    required property var modelData
                    objectName: "choice_" + modelData.id
                    glyph: "collections_bookmark"
                    text: modelData.name
                    detail: String(modelData.count)
                    marked: sheet.current === modelData.id
                    onClicked: Root.navigator.closeSheet(sheet, modelData.id)
                }
            }
            Choice {
                objectName: "choiceNew"
                glyph: "add"
                text: qsTr("New collection")
                onClicked: Root.navigator.closeSheet(sheet, "new")
            }
        }
    }
}
