import QtQuick
import Lumbrel
import QtQuick.Controls

// The one transient message: a single line floating above the bottom edge
// that goes away by itself; one with a button stays until it is answered.
Rectangle {
    id: bar

    required property Navigator navigator
    property bool shown: false
    readonly property bool hasAction: navigator.messageAction.length > 0

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: shown ? 24 : -height
    width: Math.min(parent.width - 32, Math.max(280, label.implicitWidth + 40 + (hasAction ? actions.implicitWidth : 0)))
    height: 48
    radius: 12
    color: Hud.snackbar
    border.width: 1
    border.color: Hud.alpha(Hud.accent, 0.5)
    opacity: shown ? 1 : 0
    visible: opacity > 0

    Behavior on anchors.bottomMargin { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: 180 } }

    Label {
        id: label
        objectName: "snackbarText"
        anchors.left: parent.left
        anchors.right: bar.hasAction ? actions.left : parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: 20
        anchors.rightMargin: bar.hasAction ? 4 : 20
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        color: "#E7ECFA"
        text: bar.navigator.message
    }

    Row {
        id: actions
        visible: bar.hasAction
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        HudButton {
            objectName: "snackbarAction"
            anchors.verticalCenter: parent.verticalCenter
            kind: "text"
            text: bar.navigator.messageAction
            onClicked: bar.navigator.pressMessageAction()
        }
        ToolButton {
            objectName: "snackbarDismiss"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: qsTr("Close")
            HudToolTip { text: parent.Accessible.name }
            contentItem: Icon { name: "close"; color: "#E7ECFA" }
            onClicked: bar.navigator.dismissMessage()
        }
    }

    Timer {
        id: hide
        interval: 4000
        onTriggered: bar.shown = false
    }

    Connections {
        target: bar.navigator
        function onMessageChanged() {
            bar.shown = true
            if (bar.navigator.messageAction.length > 0)
                hide.stop()
            else
                hide.restart()
        }
        function onMessageClosed() {
            hide.stop()
            bar.shown = false
        }
    }
}
