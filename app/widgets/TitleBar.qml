import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The HUD title bar: bar colour, a large title and an accent line below.
ToolBar {
    id: bar

    property string title
    property bool showBack: false
    default property alias actions: trailing.data

    signal back()

    // Esc does what the back arrow does, on the page shown. Open pop-ups
    // take Esc first, and so does a text field that uses it.
    Shortcut {
        sequence: "Esc"
        enabled: bar.showBack && bar.visible
        onActivated: bar.back()
    }

    implicitHeight: 56
    background: Rectangle {
        color: Hud.bar
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Hud.alpha(Hud.accent, 0.35)
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.showBack ? 4 : 16
        anchors.rightMargin: 8
        spacing: 8

        ToolButton {
            objectName: "backButton"
            visible: bar.showBack
            Accessible.name: qsTr("Back")
            contentItem: Icon { name: "arrow_back"; color: Hud.text }
            onClicked: bar.back()
        }
        Label {
            objectName: "titleText"
            Layout.fillWidth: true
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Hud.text
            font.pixelSize: 19
            font.weight: Font.ExtraBold
            font.letterSpacing: 1.2
        }
        RowLayout {
            id: trailing
            spacing: 4
        }
    }
}
