import QtQuick
import Lumbrel
import QtQuick.Controls

// The QUOVAN apps button of the home's title bar: a badge while an update is
// on offer; once drawn it starts the run's update check.
ToolButton {
    id: button
    objectName: "vonuAppsButton"

    // The apps page, for whoever opens pages above the home.
    signal openRequested(url page)

    readonly property int count: Root.updates.count

    readonly property string tip: count > 0
        ? qsTranslate("vonu", "QUOVAN apps") + " · " + qsTranslate("vonu", "Update available")
        : qsTranslate("vonu", "QUOVAN apps")
    Accessible.name: tip
    HudToolTip { text: button.tip }

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        Icon { anchors.centerIn: parent; name: "apps"; color: Hud.text }
        Rectangle {
            objectName: "vonuAppsBadge"
            visible: button.count > 0
            x: 12
            y: -6
            height: 16
            width: Math.max(16, badgeLabel.implicitWidth + 8)
            radius: 8
            color: Hud.pink
            Text {
                id: badgeLabel
                anchors.centerIn: parent
                text: button.count
                color: "white"
                font.pixelSize: 10
                font.weight: Font.Bold
            }
        }
    }

    Connections {
        id: firstFrame
        target: button.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            Root.updates.vonuCheckForUpdates(button)
        }
    }

    onClicked: openRequested("qrc:/qt/qml/Lumbrel/VonuAppsPage.qml")
}
