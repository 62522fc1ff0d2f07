import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumbrel

// What a signed-in member sees until the home shell exists: who is signed
// in, and a way to sign out.
Page {
    id: page

    title: qsTr("Lumbrel")

    header: TitleBar { title: page.title }

    background: HudBackdrop {}

    HudPanel {
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 40)

        ColumnLayout {
            width: parent.width
            spacing: 16

            GlowIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "account_circle"
            }
            Label {
                objectName: "signedInText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: qsTr("Signed in as %1").arg(Root.session.username)
                color: Hud.text
                font.pixelSize: Hud.titleMediumSize
                font.weight: Font.Bold
            }
            HudButton {
                objectName: "signOutButton"
                Layout.fillWidth: true
                text: qsTr("Sign out")
                onClicked: Root.session.signOut()
            }
        }
    }
}
