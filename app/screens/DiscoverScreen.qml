import QtQuick
import Lumbrel

// Discover (placeholder until search exists).
Item {
    objectName: "discoverScreen"
    EmptyState { anchors.centerIn: parent; width: parent.width; icon: "explore"; text: qsTr("Discover") }
}
