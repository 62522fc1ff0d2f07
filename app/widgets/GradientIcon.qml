import QtQuick
import Lumbrel

// An icon painted with the story colours, orange through pink to violet,
// from its left edge to its right.
Item {
    id: root

    property string name
    property real size: 24

    implicitWidth: size
    implicitHeight: size

    Icon {
        id: glyph
        anchors.fill: parent
        name: root.name
        size: root.size
        visible: false
    }
    ShaderEffectSource {
        id: shape
        sourceItem: glyph
        visible: false
    }
    ShaderEffect {
        anchors.fill: parent
        property var source: shape
        property vector2d itemSize: Qt.vector2d(width, height)
        property vector2d from: Qt.vector2d(0, 0)
        property vector2d to: Qt.vector2d(width, 0)
        property color first: "#FFA63D"
        property color middle: "#FF3DCB"
        property color last: "#9B6BFF"
        fragmentShader: "qrc:/shaders/gradient.frag.qsb"
    }
}
