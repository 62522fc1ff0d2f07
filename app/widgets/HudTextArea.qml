import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// A filled multi-line field (one to three lines) with a label and a character counter.
ColumnLayout {
    id: root

    property string label
    property int maximumLength: 1000
    property alias text: area.text

    spacing: 2

    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(Math.max(area.implicitHeight, 56), 96)

        TextArea {
            id: area
            wrapMode: TextEdit.Wrap
            color: Hud.text
            placeholderText: root.label
            placeholderTextColor: Hud.muted
            leftPadding: 12
            rightPadding: 12
            topPadding: 12
            bottomPadding: 12
            onTextChanged: if (length > root.maximumLength) remove(root.maximumLength, length)
            background: Rectangle {
                radius: 12
                color: Hud.fieldFill
                border.width: area.activeFocus ? 1.6 : 1
                border.color: area.activeFocus ? Hud.accent : Hud.outline
            }
        }
    }
    Label {
        Layout.alignment: Qt.AlignRight
        text: area.length + "/" + root.maximumLength
        color: Hud.muted
        font.pixelSize: Hud.bodySmallSize
    }
}
