import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The owner's choices on a post: delete it, or not.
Drawer {
    id: sheet
    objectName: "postOwnerSheet"

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: content.implicitHeight + 24
    modal: true

    background: Rectangle {
        color: Hud.surface
        radius: 22
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 22
            color: Hud.surface
        }
    }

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
