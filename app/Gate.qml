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

    onModeChanged: show()
    Component.onCompleted: show()

    function show() {
        content.sourceComponent = null
        content.sourceComponent = mode === "wait" ? waiting : mode === "login" ? login : home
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
    Component {
        id: home
        HomeShell {}
    }
}
