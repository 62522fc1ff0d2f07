import QtQuick
import Lumbrel

// The page background in the current palette.
HudBackground {
    colorA: Hud.accent
    colorB: Hud.secondary
    background: Hud.background
    dark: Hud.dark
}
