import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// A few choices side by side in one outlined bar, the current one lit.
Rectangle {
    id: bar

    // Each choice: { label, icon }.
    property var options: []
    property int current: 0

    signal chosen(int index)

    implicitHeight: 46
    radius: 12
    color: Hud.fieldFill
    border.width: 1
    border.color: Hud.alpha(Hud.accent, 0.4)

    RowLayout {
        anchors.fill: parent
        anchors.margins: 3
        spacing: 3

        Repeater {
            model: bar.options

            AbstractButton {
                id: segment

                required property int index
                required property var modelData
                readonly property bool selected: index === bar.current

                objectName: bar.objectName + "Option" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                focusPolicy: Qt.StrongFocus
                text: modelData.label
                Accessible.role: Accessible.RadioButton
                Accessible.checked: selected
                onClicked: bar.chosen(index)

                background: Rectangle {
                    radius: 9
                    color: segment.selected ? Hud.alpha(Hud.accent, 0.22)
                                            : segment.hovered ? Hud.alpha(Hud.accent, 0.08) : "transparent"
                    border.width: segment.visualFocus ? 2 : 0
                    border.color: Hud.text
                }
                contentItem: Item {
                    implicitWidth: content.implicitWidth
                    implicitHeight: content.implicitHeight

                    Row {
                        id: content
                        anchors.centerIn: parent
                        spacing: 8

                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: segment.modelData.icon
                            size: 20
                            color: segment.selected ? Hud.accent : Hud.muted
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.text
                            textFormat: Text.PlainText
                            color: segment.selected ? Hud.accent : Hud.text
                            font.pixelSize: 14
                            font.weight: Font.Bold
                        }
                    }
                }
            }
        }
    }
}
