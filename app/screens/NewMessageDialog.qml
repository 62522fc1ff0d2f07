import QtQuick
import Lumbrel
import QtQuick.Controls

// Asks for the user name of the member to write to.
HudDialog {
    id: dialog
    objectName: "newMessageDialog"

    title: qsTr("New message")
    onOpened: field.forceActiveFocus()

    function accept() { Root.navigator.closeSheet(dialog, field.text.trim()) }

    HudTextField {
        id: field
        objectName: "usernameInput"
        width: parent.width
        label: qsTr("Username")
        leftPadding: 30
        onAccepted: dialog.accept()
        Text {
            x: 14
            y: field.topPadding
            text: "@"
            color: Hud.muted
            font: field.font
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        rightPadding: 16
        bottomPadding: 16
        spacing: 8
        HudButton {
            objectName: "chatButton"
            text: qsTr("Chat")
            onClicked: dialog.accept()
        }
        HudButton {
            objectName: "cancelChatButton"
            kind: "text"
            text: qsTr("Cancel")
            onClicked: Root.navigator.closeSheet(dialog)
        }
    }
}
