import QtQuick
import Lumbrel
import QtQuick.Controls

// The update's download on the apps page: the progress, until it ends.
// Only the download closes it.
HudDialog {
    id: dialog
    objectName: "updateDialog"

    required property VonuDownloadProgress progress

    closePolicy: Popup.NoAutoClose

    Column {
        width: parent.width
        spacing: 14
        Label {
            objectName: "updateDialogText"
            width: parent.width
            text: dialog.progress ? dialog.progress.text : ""
            textFormat: Text.PlainText
            color: Hud.text
        }
        HudProgressBar {
            objectName: "updateDialogBar"
            width: parent.width
            indeterminate: !dialog.progress || !dialog.progress.known
            value: dialog.progress ? dialog.progress.fraction : 0
        }
    }

    Connections {
        target: dialog.progress
        function onFinished() { dialog.close() }
    }
}
