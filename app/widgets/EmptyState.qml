import QtQuick
import Lumbrel
import QtQuick.Controls

// The message of an empty or failed list, under a glowing icon.
Item {
    id: state

    property string icon: "inbox"
    property string text

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + 56

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(state.width > 0 ? state.width - 32 : 360, 480)
        spacing: 10

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            IconGlow {
                anchors.fill: parent
                name: state.icon
                glyphSize: 40
                color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.6)
                blur: 16
            }
            Icon {
                anchors.fill: parent
                name: state.icon
                size: 40
                color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.7)
            }
        }
        Label {
            objectName: "emptyText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: state.text
            color: Hud.muted
            font.pixelSize: Hud.bodyMediumSize
        }
    }
}
