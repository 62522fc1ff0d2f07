import QtQuick
import Lumbrel
import QtQuick.Controls

// A dense filled text field with a leading icon and a floating label.
TextField {
    id: field

    property string label
    property string icon
    // An example shown in the empty field once its label has moved up.
    property string hint
    property bool hasTrailing: false
    // One line with the hint inside it instead of a floating label.
    property bool compact: false
    readonly property bool floated: activeFocus || text.length > 0

    color: Hud.text
    font.pixelSize: 15
    selectedTextColor: Hud.onAccent
    selectionColor: Hud.accent
    placeholderText: floated || compact ? hint : ""
    placeholderTextColor: Hud.alpha(Hud.muted, 0.7)
    leftPadding: icon.length > 0 ? 44 : 12
    rightPadding: hasTrailing ? 48 : 12
    topPadding: compact ? 10 : 24
    bottomPadding: 10
    implicitHeight: compact ? 44 : 56
    Accessible.name: label

    background: Rectangle {
        radius: 12
        color: Hud.fieldFill
        border.width: field.activeFocus ? 1.6 : 1
        border.color: field.activeFocus ? Hud.accent : Hud.outline
    }

    Icon {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: field.icon.length > 0
        name: field.icon
        size: 22
        color: field.activeFocus ? Hud.accent : Hud.muted
    }

    Text {
        visible: !field.compact
        x: field.leftPadding
        y: field.floated ? 7 : (field.height - height) / 2
        text: field.label
        textFormat: Text.PlainText
        color: field.activeFocus ? Hud.accent : Hud.muted
        font.pixelSize: field.floated ? 11 : 15
        Behavior on y { NumberAnimation { duration: 120 } }
        Behavior on font.pixelSize { NumberAnimation { duration: 120 } }
    }
}
