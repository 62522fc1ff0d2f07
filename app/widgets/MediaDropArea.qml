import QtQuick
import Lumbrel

// Takes files dragged in from the file manager: while they hover, a lit
// frame over the parent says they can be dropped; a drop hands on their
// addresses. Only drags that carry file addresses are taken.
DropArea {
    id: area

    property string hint: qsTr("Drop photos or videos here")

    signal filesDropped(var urls)

    keys: ["text/uri-list"]
    onDropped: drop => {
        drop.acceptProposedAction()
        area.filesDropped(drop.urls)
    }

    Rectangle {
        objectName: "dropFrame"
        anchors.fill: parent
        anchors.margins: 8
        visible: area.containsDrag
        radius: 14
        // Nearly opaque, so the hint reads over whatever lies below.
        color: Hud.alpha(Hud.background, 0.9)
        border.width: 2
        border.color: Hud.accent

        Column {
            anchors.centerIn: parent
            spacing: 8
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "file_upload"
                size: 48
                color: Hud.accent
            }
            Text {
                text: area.hint
                color: Hud.text
                font.pixelSize: Hud.titleMediumSize
                font.weight: Font.DemiBold
            }
        }
    }
}
