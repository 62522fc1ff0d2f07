import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Controls.Material

// The application root: the HUD theme, the zoom around the navigator with
// the gate as its home page, the transient message bar, and the start of the session.
Item {
    id: app

    Material.theme: Hud.dark ? Material.Dark : Material.Light
    Material.accent: Hud.accent
    Material.primary: Hud.accent
    Material.background: Hud.background
    Material.foreground: Hud.text

    // The navigator pushes and pops through these.
    function pushPage(url, properties, fade) {
        navigator.pushEnter = fade ? fadeIn : slideIn
        return navigator.push(url, properties)
    }
    function replacePage(url, properties) {
        navigator.replace(url, properties)
    }
    function popPage() {
        navigator.pop()
    }

    // Enter on a focused button presses it, as Space does; fields and lists
    // that take Enter themselves never pass it up to here.
    function pressFocusedButton(event) {
        const focused = Window.activeFocusItem
        if (!focused || focused.checkable === undefined || typeof focused.clicked !== "function") {
            event.accepted = false
            return
        }
        if (focused.checkable)
            focused.toggle()
        focused.clicked()
    }
    Keys.onReturnPressed: event => pressFocusedButton(event)
    Keys.onEnterPressed: event => pressFocusedButton(event)

    // Every page is shown inside the window-wide zoom.
    VonuZoom {
        id: zoom
        objectName: "zoom"
        anchors.fill: parent

        StackView {
            id: navigator
            objectName: "navigator"
            anchors.fill: parent
            initialItem: Gate {}
        }
    }
    Transition {
        id: slideIn
        XAnimator { from: navigator.width; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    Transition {
        id: fadeIn
        OpacityAnimator { from: 0; to: 1; duration: 200 }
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
