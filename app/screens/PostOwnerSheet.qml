import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The owner's choices on a post: delete it, or not.
HudSheet {
    id: sheet
    objectName: "postOwnerSheet"

    height: content.implicitHeight + 24

    ColumnLayout {
        id: content
        y: 12
        width: parent.width
        spacing: 0

        ItemDelegate {
            objectName: "deletePostRow"
            Layout.fillWidth: true
            contentItem: RowLayout {
                spacing: 16
                Icon { name: "delete"; color: Hud.danger }
                Label { Layout.fillWidth: true; text: qsTr("Delete post"); color: Hud.danger }
            }
            onClicked: Root.navigator.closeSheet(sheet, true)
        }
        ItemDelegate {
            objectName: "cancelRow"
            Layout.fillWidth: true
            contentItem: RowLayout {
                spacing: 16
                Icon { name: "close"; color: Hud.text }
                Label { Layout.fillWidth: true; text: qsTr("Cancel"); color: Hud.text }
            }
            onClicked: Root.navigator.closeSheet(sheet, false)
        }
    }
}
