import QtQuick
import Lumbrel
import QtQuick.Controls

// The composer's photos and videos in post order, the first marked as the
// cover. A thumbnail moves by dragging it along the row, or with Ctrl+Left
// and Ctrl+Right while it has the keyboard focus.
ListView {
    id: row

    required property NewPostController controller
    readonly property real thumbSize: 96
    readonly property real step: thumbSize + spacing
    // The gap (0 to count) a dragged thumbnail would be dropped into, or -1.
    property int dropGap: -1

    // The gap nearest to a thumbnail whose centre is at `centre`.
    function gapAt(centre) {
        return Math.max(0, Math.min(count, Math.round((centre + spacing / 2) / step)))
    }

    orientation: ListView.Horizontal
    spacing: 8
    implicitHeight: 100
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: controller.files
    ScrollBar.horizontal: HudScrollBar {}
    displaced: Transition {
        NumberAnimation { property: "x"; duration: 160; easing.type: Easing.OutCubic }
    }

    delegate: Item {
        id: slot

        required property int index
        required property string name
        required property string preview
        required property bool isVideo

        width: row.thumbSize
        height: row.height
        z: grip.drag.active ? 2 : 0
        activeFocusOnTab: true
        Accessible.role: Accessible.ListItem
        Accessible.name: name
        Keys.onPressed: event => {
            if (!(event.modifiers & Qt.ControlModifier))
                return
            if (event.key === Qt.Key_Left)
                row.controller.shift(slot.index, -1)
            else if (event.key === Qt.Key_Right)
                row.controller.shift(slot.index, 1)
            else
                return
            event.accepted = true
        }
        // The focused thumbnail is the view's current one, or a move would
        // hand the focus to whichever is current; moved by keys, it stays in sight.
        onIndexChanged: if (activeFocus) row.positionViewAtIndex(index, ListView.Contain)
        onActiveFocusChanged: {
            if (!activeFocus)
                return
            row.currentIndex = index
            row.positionViewAtIndex(index, ListView.Contain)
        }

        MouseArea {
            id: grip
            anchors.verticalCenter: parent.verticalCenter
            width: row.thumbSize
            height: row.thumbSize
            drag.target: thumb
            drag.axis: Drag.XAxis
            drag.minimumX: -slot.x
            drag.maximumX: (row.count - 1) * row.step - slot.x
            // The row scrolls by wheel and scroll bar; a drag on a thumbnail moves it.
            preventStealing: true
            cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            onPressed: slot.forceActiveFocus()
            onPositionChanged: if (drag.active) row.dropGap = row.gapAt(slot.x + thumb.x + row.thumbSize / 2)
            onReleased: {
                if (drag.active)
                    row.controller.reorder(slot.index, row.gapAt(slot.x + thumb.x + row.thumbSize / 2))
                thumb.x = 0
                row.dropGap = -1
            }
            onCanceled: {
                thumb.x = 0
                row.dropGap = -1
            }

            PickedThumb {
                id: thumb
                name: slot.name
                preview: slot.preview
                isVideo: slot.isVideo
                size: row.thumbSize
                opacity: grip.drag.active ? 0.85 : 1
                onRemoveRequested: row.controller.remove(slot.index)

                Rectangle {
                    objectName: "coverMark"
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.margins: 4
                    visible: slot.index === 0
                    width: coverText.implicitWidth + 12
                    height: 18
                    radius: 9
                    color: Hud.accent

                    Text {
                        id: coverText
                        anchors.centerIn: parent
                        text: qsTr("Cover")
                        textFormat: Text.PlainText
                        color: Hud.onAccent
                        font.pixelSize: 10
                        font.weight: Font.Bold
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -3
                    visible: slot.activeFocus
                    radius: 13
                    color: "transparent"
                    border.width: 2
                    border.color: Hud.accent
                }
            }
        }
    }

    // Where the dragged thumbnail would land.
    Rectangle {
        objectName: "dropMark"
        visible: row.dropGap >= 0
        z: 3
        x: row.dropGap * row.step - row.spacing / 2 - width / 2
        y: (row.height - height) / 2
        width: 3
        height: row.thumbSize
        radius: 1.5
        color: Hud.accent
    }
}
