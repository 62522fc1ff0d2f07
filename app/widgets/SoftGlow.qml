import QtQuick
import Lumbrel

// A soft glow (or shadow) of the source's shape in one colour, with the
// source drawn over it: the source's own bounds are widened by the blur, the
// shape is blurred across, then down, and coloured. Every glow of the app
// runs the same precompiled shader, whatever its size.
//
// Use it beside a hidden source (anchors.fill: source) or as a layer effect.
Item {
    id: root

    property var source
    property color color: Hud.pink
    // The blur radius, as the look gives it.
    property real blur: 8

    readonly property real deviation: Theme.blurDeviation(blur)
    readonly property int pad: Math.ceil(3 * deviation)

    ShaderEffectSource {
        id: widened
        sourceItem: root.source
        sourceRect: Qt.rect(-root.pad, -root.pad, root.width + 2 * root.pad, root.height + 2 * root.pad)
        visible: false
    }
    ShaderEffect {
        id: across
        width: root.width + 2 * root.pad
        height: root.height + 2 * root.pad
        visible: false
        property var source: widened
        property var original: widened
        property vector2d texel: Qt.vector2d(1 / width, 0)
        property real deviation: root.deviation
        property real reach: root.pad
        property real lastPass: 0
        property color glowColor: root.color
        fragmentShader: "qrc:/shaders/glow.frag.qsb"
    }
    ShaderEffectSource {
        id: blurredAcross
        sourceItem: across
        hideSource: true
        visible: false
    }
    ShaderEffect {
        x: -root.pad
        y: -root.pad
        width: across.width
        height: across.height
        property var source: blurredAcross
        property var original: widened
        property vector2d texel: Qt.vector2d(0, 1 / height)
        property real deviation: root.deviation
        property real reach: root.pad
        property real lastPass: 1
        property color glowColor: root.color
        fragmentShader: "qrc:/shaders/glow.frag.qsb"
    }
}
