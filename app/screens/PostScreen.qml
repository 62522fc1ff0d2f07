import QtQuick
import Lumbrel

// A post with its comments (placeholder until the post page exists).
PlaceholderPage {
    required property var post

    objectName: "postScreen"
    heading: qsTr("Post")
    note: post.caption
}
