import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// A member's profile (placeholder until the profile screen exists). As the
// You tab it shows who is signed in and the way to sign out.
Page {
    id: page

    required property string username
    required property bool asTab

    objectName: asTab ? "ownProfile" : "profileScreen"
    title: "@" + username
    header: TitleBar {
        visible: !page.asTab
        height: visible ? implicitHeight : 0
        title: page.title
        showBack: true
        onBack: Root.navigator.pop()
    }
    background: Item {}

    HudPanel {
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 40)
        visible: page.asTab

        ColumnLayout {
            width: parent.width
            spacing: 16

            Avatar {
                Layout.alignment: Qt.AlignHCenter
                size: 78
                name: page.username
            }
            Label {
                objectName: "signedInText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: qsTr("Signed in as %1").arg(page.username)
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
