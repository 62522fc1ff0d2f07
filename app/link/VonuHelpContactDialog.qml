import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The support ticket's form: closes with the three fields on "Send".
HudDialog {
    id: dialog
    objectName: "helpContactDialog"

    title: qsTranslate("vonu", "Contact support")

    ColumnLayout {
        width: parent.width
        spacing: 10
        HudTextField {
            id: name
            objectName: "helpContactName"
            Layout.fillWidth: true
            label: qsTranslate("vonu", "Your name")
        }
        HudTextField {
            id: contact
            objectName: "helpContactContact"
            Layout.fillWidth: true
            label: qsTranslate("vonu", "Phone or email")
        }
        HudTextArea {
            id: message
            objectName: "helpContactMessage"
            Layout.fillWidth: true
            minimumLines: 3
            maximumLines: 6
            maximumLength: 5000
            label: qsTranslate("vonu", "Your message")
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        rightPadding: 16
        bottomPadding: 16
        spacing: 8
        HudButton {
            objectName: "helpContactSend"
            text: qsTranslate("vonu", "Send")
            onClicked: Root.navigator.closeSheet(dialog, { name: name.text, contact: contact.text,
                                                           message: message.text })
        }
        HudButton {
            objectName: "helpContactCancel"
            kind: "text"
            text: qsTranslate("vonu", "Cancel")
            onClicked: Root.navigator.closeSheet(dialog, false)
        }
    }
}
