import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Controls.Material

// The application root: the HUD theme, the navigator with the gate as its
// home page, the transient message bar, and the start of the session.
Item {
    id: app

    Material.theme: Hud.dark ? Material.Dark : Material.Light
    Material.accent: Hud.accent
    Material.primary: Hud.accent
    Material.background: Hud.background
    Material.foreground: Hud.text

    // The navigator pushes and pops through these.
    function pushPage(url, properties) {
        return navigator.push(url, properties)
    }
    function popPage() {
        navigator.pop()
    }

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: Gate {}
    }

    Snackbar {
        objectName: "snackbar"
        navigator: Root.navigator
    }

    Component.onCompleted: {
        Root.navigator.attach(navigator)
        Root.start()
    }
}
