import QtQuick
import Lumbrel
import QtQuick.Controls

// A pop-up menu in the HUD colours, as wide as its widest row in any language.
Menu {
    id: menu

    readonly property real widestRow: {
        let widest = 0
        for (let i = 0; i < count; ++i)
            widest = Math.max(widest, itemAt(i).implicitWidth)
        return widest
    }

    implicitWidth: Math.max(160, widestRow + leftPadding + rightPadding)
    topPadding: 6
    bottomPadding: 6
    leftPadding: 0
    rightPadding: 0

    background: Rectangle {
        radius: 12
        color: Hud.surface
        border.width: 1
        border.color: Hud.outline
    }
}
