import QtQuick
import Lumbrel
import QtQuick.Controls

// The one transient message: a single line floating above the bottom edge
// that goes away by itself.
Rectangle {
    id: bar

    required property Navigator navigator
    property bool shown: false

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: shown ? 24 : -height
    width: Math.min(parent.width - 32, Math.max(280, label.implicitWidth + 40))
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
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        color: "#E7ECFA"
        text: bar.navigator.message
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
            hide.restart()
        }
    }
}
