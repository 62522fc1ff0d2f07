pragma Singleton
import QtQuick
import Lumbrel

// The current HUD palette and text styles. `dark` is the member's theme
// choice for this run; every colour follows it over 200 ms.
Item {
    id: hud

    property bool dark: true
    readonly property var palette: Theme.build(dark)

    property color accent: palette.accent
    property color onAccent: palette.onAccent
    property color secondary: palette.secondary
    property color surface: palette.surface
    property color text: palette.text
    property color muted: palette.muted
    property color containerHighest: palette.containerHighest
    property color outline: palette.outline
    property color background: palette.background
    property color bar: palette.bar
    property color fieldFill: palette.fieldFill
    property color chip: palette.chip
    property color snackbar: palette.snackbar

    readonly property color pink: "#FF3DCB"
    readonly property color danger: "#FF4D6D"

    readonly property int titleLargeSize: 22
    readonly property int titleMediumSize: 16
    readonly property int bodySmallSize: 12
    readonly property int bodyMediumSize: 14

    Behavior on accent { ColorAnimation { duration: 200 } }
    Behavior on onAccent { ColorAnimation { duration: 200 } }
    Behavior on surface { ColorAnimation { duration: 200 } }
    Behavior on text { ColorAnimation { duration: 200 } }
    Behavior on muted { ColorAnimation { duration: 200 } }
    Behavior on containerHighest { ColorAnimation { duration: 200 } }
    Behavior on outline { ColorAnimation { duration: 200 } }
    Behavior on background { ColorAnimation { duration: 200 } }
    Behavior on bar { ColorAnimation { duration: 200 } }
    Behavior on fieldFill { ColorAnimation { duration: 200 } }
    Behavior on chip { ColorAnimation { duration: 200 } }

    function alpha(color, opacity) {
        return Theme.alpha(color, opacity)
    }
}
