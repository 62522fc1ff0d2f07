import QtQuick
import Lumbrel

// The page background in the current palette.
HudBackground {
    objectName: "pageBackground"
    colorA: Hud.accent
    colorB: Hud.secondary
    background: Hud.background
    dark: Hud.dark
}
