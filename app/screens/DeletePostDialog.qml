import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The last question before a post is deleted for everyone.
HudDialog {
    id: dialog
    objectName: "deletePostDialog"

    title: qsTr("Delete this post?")

    Label {
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("The photos and comments are removed for everyone. This cannot be undone.")
        color: Hud.text
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        rightPadding: 16
        bottomPadding: 16
        spacing: 8
        HudButton {
            objectName: "confirmDeleteButton"
            kind: "danger"
            text: qsTr("Delete")
            onClicked: Root.navigator.closeSheet(dialog, true)
        }
        HudButton {
            objectName: "cancelDeleteButton"
            kind: "text"
            text: qsTr("Cancel")
            onClicked: Root.navigator.closeSheet(dialog, false)
        }
    }
}
