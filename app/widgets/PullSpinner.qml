import QtQuick
import Lumbrel

// The pull-to-refresh disc: its arc grows with the pull and spins while
// the refresh runs.
Rectangle {
    id: spinner

    // How far the pull has gone towards a refresh, 0 to 1.
    property real progress: 0
    property bool running: false

    implicitWidth: 40
    implicitHeight: 40
    radius: width / 2
    color: Hud.surface
    border.width: 1
    border.color: Hud.alpha(Hud.pink, 0.35)

    Canvas {
        id: arc
        anchors.fill: parent
        anchors.margins: 9
        readonly property color tint: Hud.pink
        onTintChanged: requestPaint()
        readonly property real sweep: spinner.running ? 0.75 : Math.max(0.05, Math.min(1, spinner.progress) * 0.85)
        onSweepChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 2.5
            ctx.lineCap = "round"
            ctx.strokeStyle = tint
            const r = (width - ctx.lineWidth) / 2
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + sweep * 2 * Math.PI, false)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            running: spinner.running && spinner.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
