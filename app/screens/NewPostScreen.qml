import QtQuick
import Lumbrel

// New post (placeholder until its screen exists).
PlaceholderPage {
    objectName: "newPostScreen"
    heading: qsTr("New post")
}
