import QtQuick
import Lumbrel

// New story (placeholder until its screen exists).
PlaceholderPage {
    objectName: "newStoryScreen"
    heading: qsTr("New story")
}
