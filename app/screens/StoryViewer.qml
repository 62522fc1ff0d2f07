import QtQuick
import Lumbrel

// The story viewer (placeholder until the viewer exists).
PlaceholderPage {
    required property var rings
    required property int start

    objectName: "storyViewer"
    heading: rings.length > start ? rings[start].name : ""
}
