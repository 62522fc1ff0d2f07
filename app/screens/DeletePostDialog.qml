import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The last question before a post is deleted for everyone.
Dialog {
    id: dialog
    objectName: "deletePostDialog"

    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    modal: true
    title: qsTr("Delete this post?")

    Label {
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("The photos and comments are removed for everyone. This cannot be undone.")
        color: Hud.text
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelDeleteButton"
            text: qsTr("Cancel")
            flat: true
            onClicked: Root.navigator.closeSheet(dialog, false)
        }
        Button {
            objectName: "confirmDeleteButton"
            text: qsTr("Delete")
            highlighted: true
            onClicked: Root.navigator.closeSheet(dialog, true)
        }
    }
}
