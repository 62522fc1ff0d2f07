import QtQuick
import Lumbrel

// A glowing HUD panel: a diagonal gradient fill, a thin accent border and
// the neon glow (a single soft shadow in the light theme).
Item {
    id: root

    property real glow: 0.6
    property real padding: 22
    default property alias content: holder.data
    readonly property var decoration: Theme.panel(Hud.dark, glow)

    implicitWidth: holder.implicitWidth + 2 * padding
    implicitHeight: holder.implicitHeight + 2 * padding

    Repeater {
        model: root.decoration.shadowList.length

        BoxShadow {
            required property int index
            readonly property var shadow: root.decoration.shadowList[index]

            blur: shadow.blur
            spread: shadow.spread
            color: shadow.color
            radius: root.decoration.radius
        }
    }

    ShaderEffect {
        // The fill: a diagonal gradient inside the rounded box.
        anchors.fill: parent
        property vector2d itemSize: Qt.vector2d(width, height)
        property real corner: root.decoration.radius
        property color first: root.decoration.fillStart
        property color last: root.decoration.fillEnd
        fragmentShader: "qrc:/shaders/panel.frag.qsb"
    }
    Rectangle {
        anchors.fill: parent
        radius: root.decoration.radius
        color: "transparent"
        border.width: 1
        border.color: root.decoration.border
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.padding
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
