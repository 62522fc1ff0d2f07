import QtQuick
import Lumbrel

// A paragraph whose web addresses are underlined and open in the browser,
// after optional leading pieces such as the author's name in bold.
Item {
    id: view

    property string text
    // Each element: { text, bold, color }.
    property var leading: []
    property alias maximumLineCount: paragraph.maximumLineCount
    property alias elide: paragraph.elide
    property alias color: paragraph.color
    property alias font: paragraph.font
    readonly property alias paragraph: paragraph
    readonly property alias links: controller.links

    implicitWidth: paragraph.implicitWidth
    implicitHeight: paragraph.implicitHeight

    // Opens an address as a link would; anything but http(s) does nothing.
    function open(address) { controller.open(address) }

    VonuTapTextController {
        id: controller
        text: view.text
        leading: view.leading
    }

    Text {
        id: paragraph
        objectName: "tapTextParagraph"
        width: view.width
        text: controller.styledText
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        color: Hud.text
        linkColor: Hud.accent
        font.pixelSize: Hud.bodyMediumSize
        onLinkActivated: link => controller.activate(link)

        HoverHandler {
            cursorShape: paragraph.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
}
