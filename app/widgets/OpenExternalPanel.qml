import QtQuick
import QtQuick.Controls
import Lumbrel

// The poster of a video that plays only in the browser, with the button that
// opens it there.
Item {
    id: panel

    required property string url
    property string thumb

    implicitWidth: 400
    implicitHeight: 400

    OpenExternalController {
        id: controller
        url: panel.url
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    Image {
        objectName: "poster"
        anchors.fill: parent
        visible: status === Image.Ready
        source: panel.thumb
        // Decoded for the widest column, never for the size layout passes
        // through: each new decode size would fetch the poster again.
        sourceSize: Qt.size(Hud.columnWidth * Screen.devicePixelRatio, Hud.columnWidth * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        clip: true
    }
    Rectangle {
        anchors.fill: parent
        color: "#88000000"
    }

    Button {
        id: open
        objectName: "openButton"
        anchors.centerIn: parent
        text: controller.onYouTube ? qsTr("Watch on YouTube") : qsTr("Watch in browser")
        leftPadding: 18
        rightPadding: 18
        onClicked: controller.open()
        background: Item {
            implicitHeight: 44
            BoxShadow {
                blur: 16
                radius: 12
                color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.5)
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Hud.pink
                opacity: open.down ? 0.85 : 1
            }
        }
        contentItem: Row {
            spacing: 8
            Icon { name: "open_in_new"; size: 20; color: "white"; anchors.verticalCenter: parent.verticalCenter }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: open.text
                color: "white"
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
    }

    Text {
        id: note
        objectName: "browserNote"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width - 20)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("This video plays in your browser on this device.")
        color: Qt.rgba(1, 1, 1, 0.75)
        font.pixelSize: 12
        layer.enabled: true
        layer.effect: SoftGlow { color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.6); blur: 8 }
    }

    NeonGlow {
        anchors.fill: parent
        strength: 0.2
        radius: 0
        enabled: false
    }
}
