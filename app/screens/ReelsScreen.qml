import QtQuick
import Lumbrel

// Reels (placeholder until the reels player exists); plays only while active.
Item {
    property bool active: false

    objectName: "reelsScreen"
    EmptyState { anchors.centerIn: parent; width: parent.width; icon: "slow_motion_video"; text: qsTr("Reels") }
}
