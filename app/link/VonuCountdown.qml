import QtQuick
import Lumbrel

// The time left until a moment, redone every 30 seconds while shown.
Text {
    property alias until: controller.until
    property alias after: controller.after

    VonuCountdownController { id: controller }

    text: controller.text
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: Hud.headlineSmallSize
    font.weight: Font.ExtraBold
}
