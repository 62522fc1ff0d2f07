import QtQuick
import Lumbrel
import QtQuick.Controls

// A yes-or-no question: "Cancel" answers no, the filled button yes.
HudDialog {
    id: dialog
    objectName: "confirmDialog"

    property string text
    property string confirmText

    Label {
        objectName: "confirmText"
        width: parent.width
        visible: dialog.text.length > 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: dialog.text
        color: Hud.text
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        rightPadding: 16
        bottomPadding: 16
        spacing: 8
        HudButton {
            objectName: "confirmButton"
            text: dialog.confirmText
            onClicked: Root.navigator.closeSheet(dialog, true)
        }
        HudButton {
            objectName: "cancelButton"
            kind: "text"
            text: qsTr("Cancel")
            onClicked: Root.navigator.closeSheet(dialog, false)
        }
    }
}
