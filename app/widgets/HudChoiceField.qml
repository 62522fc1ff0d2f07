import QtQuick
import Lumbrel
import QtQuick.Controls

// A filled field, as HudTextField looks with its label raised, showing one
// choice of a short list; a click opens the list.
AbstractButton {
    id: field

    property string label
    property string glyph
    // Each choice: { key, label }.
    property var options: []
    property string current

    signal chosen(string key)

    implicitHeight: 56
    implicitWidth: 200
    leftPadding: glyph.length > 0 ? 44 : 12
    rightPadding: 40
    topPadding: 24
    bottomPadding: 10
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ComboBox
    Accessible.name: label
    onClicked: menu.open()

    background: Rectangle {
        radius: 12
        color: Hud.fieldFill
        border.width: field.visualFocus || menu.visible ? 1.6 : 1
        border.color: field.visualFocus || menu.visible ? Hud.accent : field.hovered ? Hud.muted : Hud.outline

        Icon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: field.glyph.length > 0
            name: field.glyph
            size: 22
            color: menu.visible ? Hud.accent : Hud.muted
        }
        Text {
            x: field.leftPadding
            y: 7
            text: field.label
            textFormat: Text.PlainText
            color: menu.visible ? Hud.accent : Hud.muted
            font.pixelSize: 11
        }
        Icon {
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            name: menu.visible ? "arrow_drop_up" : "arrow_drop_down"
            size: 24
            color: Hud.muted
        }
    }
    contentItem: Text {
        objectName: "choiceText"
        text: field.options.find(option => option.key === field.current)?.label ?? ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: Hud.text
        font.pixelSize: 15
    }

    HudMenu {
        id: menu
        objectName: field.objectName + "Menu"
        y: field.height + 4
        width: Math.max(implicitWidth, field.width)

        Repeater {
            model: field.options

            HudMenuItem {
                required property var modelData
                objectName: "choice_" + modelData.key
                text: modelData.label
                hasMark: true
                mark: modelData.key === field.current ? "check" : ""
                onTriggered: field.chosen(modelData.key)
            }
        }
    }
}
