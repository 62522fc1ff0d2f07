import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Lumbrel

// The application root: the HUD theme, the navigator with the gate as its
// home page, and the start of the session.
Item {
    id: app

    Material.theme: Hud.dark ? Material.Dark : Material.Light
    Material.accent: Hud.accent
    Material.primary: Hud.accent
    Material.background: Hud.background
    Material.foreground: Hud.text

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: Gate {}
    }

    Component.onCompleted: Root.start()
}
