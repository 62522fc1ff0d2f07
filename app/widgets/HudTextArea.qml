import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// A filled multi-line field (one to three lines unless told otherwise) with
// a label, an optional leading icon and a character counter.
ColumnLayout {
    id: root

    property string label
    property string icon
    property int maximumLength: 1000
    property int minimumLines: 1
    property int maximumLines: 3
    property alias text: area.text

    // Ctrl+V in the field, before the text is pasted: accept the event to
    // take the clipboard elsewhere.
    signal pasting(var event)

    spacing: 2

    FontMetrics {
        id: metrics
        font: area.font
    }

    ScrollView {
        readonly property real textPadding: area.topPadding + area.bottomPadding
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(Math.max(area.implicitHeight, 56, root.minimumLines * metrics.height + textPadding),
                                         Math.max(96, root.maximumLines * metrics.height + textPadding))

        TextArea {
            id: area
            wrapMode: TextEdit.Wrap
            color: Hud.text
            placeholderText: root.label
            placeholderTextColor: Hud.muted
            leftPadding: root.icon.length > 0 ? 44 : 12
            rightPadding: 12
            topPadding: 12
            bottomPadding: 12
            onTextChanged: if (length > root.maximumLength) remove(root.maximumLength, length)
            Keys.onPressed: event => {
                if (event.matches(StandardKey.Paste))
                    root.pasting(event)
            }
            background: Rectangle {
                radius: 12
                color: Hud.fieldFill
                border.width: area.activeFocus ? 1.6 : 1
                border.color: area.activeFocus ? Hud.accent : Hud.outline

                Icon {
                    x: 12
                    y: 14
                    visible: root.icon.length > 0
                    name: root.icon
                    size: 22
                    color: area.activeFocus ? Hud.accent : Hud.muted
                }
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
