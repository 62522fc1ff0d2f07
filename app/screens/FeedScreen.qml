import QtQuick
import Lumbrel

// The feed (placeholder until the feed screen exists).
Item {
    objectName: "feedScreen"

    function reload() {}

    EmptyState { anchors.centerIn: parent; width: parent.width; icon: "dynamic_feed"; text: qsTr("Home") }
}
