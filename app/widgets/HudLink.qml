import QtQuick
import Lumbrel

// A link in running text: accent colour, underlined under the pointer or
// with the keyboard focus, a pointing hand, reached with Tab and followed
// with Enter or Space.
Text {
    id: link

    signal activated()

    textFormat: Text.PlainText
    color: Hud.accent
    font.underline: hover.hovered || activeFocus
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.activated()

    Keys.onReturnPressed: link.activated()
    Keys.onEnterPressed: link.activated()
    Keys.onSpacePressed: link.activated()

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: link.activated()
    }
}
