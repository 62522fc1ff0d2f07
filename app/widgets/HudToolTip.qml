import QtQuick
import Lumbrel
import QtQuick.Controls

// The tooltip of the control it is declared in, in the HUD colours: shown
// while that control is hovered, below it unless there is no room. Its text
// is also the control's name for screen readers (icon buttons have no other).
ToolTip {
    id: tip

    Component.onCompleted: {
        if (parent && parent.Accessible.name === "")
            parent.Accessible.name = Qt.binding(() => tip.text)
    }

    visible: parent !== null && parent.hovered === true && text.length > 0
    delay: 400
    y: parent ? parent.height + 4 : 0
    margins: 6
    padding: 8
    leftPadding: 10
    rightPadding: 10

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Hud.text
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
    background: Rectangle {
        radius: 8
        color: Hud.containerHighest
        border.width: 1
        border.color: Hud.alpha(Hud.accent, 0.35)
    }
}
