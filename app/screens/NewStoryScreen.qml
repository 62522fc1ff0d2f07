import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// Shares one photo or video as a story, with a short caption and the AI flag.
Page {
    id: page
    objectName: "newStoryScreen"

    title: qsTr("New story")
    focus: true
    Keys.onEscapePressed: Root.navigator.pop()

    header: TitleBar {
        title: page.title
        showBack: true
        onBack: Root.navigator.pop()
    }
    background: HudBackdrop {}

    NewStoryController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
        onShared: Root.navigator.pop(true)
    }

    Shortcut {
        sequences: [StandardKey.Paste]
        onActivated: controller.paste()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, panel.implicitHeight + 32)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: HudScrollBar {}

        HudPanel {
            id: panel
            objectName: "storyPanel"
            anchors.centerIn: parent
            width: Math.min(460, page.width - 32)
            glow: 0.8
            padding: 18

            ColumnLayout {
                width: panel.width - 2 * panel.padding
                spacing: 0

                GlowIcon {
                    Layout.alignment: Qt.AlignHCenter
                    visible: !controller.hasFile
                    name: "auto_awesome"
                    size: 64
                    glowOpacity: 0.7
                    blur: 18
                }
                PickedThumb {
                    objectName: "storyThumb"
                    Layout.alignment: Qt.AlignHCenter
                    visible: controller.hasFile
                    name: controller.fileName
                    preview: controller.preview
                    isVideo: controller.fileIsVideo
                    size: 180
                    onRemoveRequested: controller.removeFile()
                }
                HudTonalButton {
                    objectName: "chooseButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 14
                    glyph: "photo_library"
                    text: qsTr("Choose photo / video")
                    onClicked: controller.choose()
                }
                HudTextField {
                    id: caption
                    objectName: "captionField"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    label: qsTr("Caption (optional)")
                    maximumLength: controller.captionLimit
                    // A picture in the clipboard is the story's; text is the caption's.
                    Keys.onPressed: event => {
                        if (event.matches(StandardKey.Paste))
                            event.accepted = controller.paste(true)
                    }
                }
                Label {
                    Layout.alignment: Qt.AlignRight
                    text: caption.length + "/" + controller.captionLimit
                    color: Hud.muted
                    font.pixelSize: Hud.bodySmallSize
                }
                AiTick {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 12
                    checked: controller.aiMade
                    onToggled: value => controller.aiMade = value
                }
                Text {
                    objectName: "storyError"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    visible: controller.error.length > 0
                    text: qsTr(controller.error)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Hud.danger
                    font.weight: Font.DemiBold
                }
                ColumnLayout {
                    objectName: "uploadProgress"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 10
                    visible: controller.busy
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Uploading… keep the app open")
                            elide: Text.ElideRight
                            color: Hud.muted
                            font.pixelSize: Hud.bodySmallSize
                        }
                        Text {
                            text: Math.floor(controller.progress * 100) + " %"
                            color: Hud.text
                            font.pixelSize: Hud.bodySmallSize
                            font.weight: Font.DemiBold
                        }
                    }
                    HudProgressBar {
                        objectName: "uploadBar"
                        Layout.fillWidth: true
                        value: controller.progress
                    }
                }
                HudButton {
                    objectName: "shareButton"
                    Layout.fillWidth: true
                    glyph: "send"
                    text: qsTr("Share to story")
                    busy: controller.busy
                    onClicked: controller.share(caption.text)
                }
            }
        }
    }

    MediaDropArea {
        objectName: "storyDropArea"
        anchors.fill: parent
        onFilesDropped: urls => controller.addDropped(urls)
    }
}
