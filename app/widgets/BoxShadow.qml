import QtQuick
import Lumbrel

// The soft shadow of the parent's rounded box, as a box shadow without
// offset: blur and spread as the look gives them, corner radius of the box.
// Computed in closed form in one pass.
ShaderEffect {
    id: root

    property color color: Hud.pink
    property real blur: 8
    property real spread: 0
    property real radius: 0

    readonly property real sigma: Theme.blurDeviation(blur)
    readonly property real reach: Math.ceil(3 * sigma + Math.max(0, spread))

    anchors.fill: parent
    anchors.margins: -reach

    property vector2d itemSize: Qt.vector2d(width, height)
    property vector2d boxOrigin: Qt.vector2d(reach - spread, reach - spread)
    property vector2d boxSize: Qt.vector2d(Math.max(0, width - 2 * (reach - spread)),
                                           Math.max(0, height - 2 * (reach - spread)))
    property real corner: Math.max(0, radius + spread)
    property color shadowColor: color
    fragmentShader: "qrc:/shaders/shadow.frag.qsb"
}
