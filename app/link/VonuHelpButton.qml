import QtQuick
import Lumbrel
import QtQuick.Controls

// Opens the help centre.
ToolButton {
    objectName: "helpButton"
    Accessible.name: qsTranslate("vonu", "Help & support")
    HudToolTip { text: parent.Accessible.name }
    contentItem: Text {
        text: "🛟"
        textFormat: Text.PlainText
        font.pixelSize: 20
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    onClicked: Root.help.openPage()
}
