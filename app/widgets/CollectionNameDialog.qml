import QtQuick
import Lumbrel
import QtQuick.Controls

// Asks for a new collection's name; answers the text typed, or nothing when cancelled.
HudDialog {
    id: dialog
    objectName: "collectionNameDialog"

    title: qsTr("New collection")

    onOpened: nameField.forceActiveFocus()

    HudTextField {
        id: nameField
        objectName: "collectionNameField"
        width: parent.width
        label: qsTr("Name")
        maximumLength: 120
        onAccepted: Root.navigator.closeSheet(dialog, text)
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        rightPadding: 16
        bottomPadding: 16
        spacing: 8
        HudButton {
            objectName: "saveNameButton"
            text: qsTr("Save")
            onClicked: Root.navigator.closeSheet(dialog, nameField.text)
        }
        HudButton {
            objectName: "cancelNameButton"
            kind: "text"
            text: qsTr("Cancel")
            onClicked: Root.navigator.closeSheet(dialog)
        }
    }
}
