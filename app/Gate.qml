import QtQuick
import QtQuick.Controls
import Lumbrel

// The home page: a spinner until the session is ready, then sign-in or the
// signed-in member's home, rebuilt whenever another member signs in.
Item {
    id: gate

    readonly property Session session: Root.session
    readonly property string mode: !session.ready ? "wait"
                                  : session.signedIn ? "home:" + session.username : "login"
    // What the loader holds. The mode's first value comes both as a change
    // and as the completion; the page is built once for it.
    property string shownMode

    onModeChanged: show()
    Component.onCompleted: show()

    function show() {
        if (mode === shownMode)
            return
        shownMode = mode
        content.sourceComponent = null
        if (mode === "wait" || mode === "login")
            content.sourceComponent = mode === "wait" ? waiting : login
        else
            // By its file, not as a type of this one: the views only a
            // signed-in member sees then load when they are first needed,
            // not with the first frame.
            content.source = "HomeShell.qml"
    }

    Loader {
        id: content
        anchors.fill: parent
    }

    Component {
        id: waiting
        Rectangle {
            objectName: "waitingPage"
            color: Hud.background
            BusyIndicator {
                anchors.centerIn: parent
                running: true
            }
        }
    }
    Component {
        id: login
        LoginScreen { objectName: "loginScreen" }
    }
}
