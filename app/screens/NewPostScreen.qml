import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// Publishes a post: up to ten photos and videos or one video link, with a
// caption, tags, a place, tagged people, who may see it and the AI flag.
Page {
    id: page
    objectName: "newPostScreen"

    // What the composer opens with: a list of upload files, and a caption.
    property var files: []
    property string caption

    function publish() {
        composer.publish(captionField.text, tagsField.text, locationField.text, peopleField.text, linkField.text)
    }

    title: qsTr("New post")
    focus: true

    header: TitleBar {
        title: page.title
        showBack: true
        onBack: Root.navigator.pop()

        HudButton {
            objectName: "barShareButton"
            kind: "text"
            text: qsTr("Share")
            enabled: !composer.busy
            onClicked: page.publish()
        }
    }
    background: HudBackdrop {}

    NewPostController {
        id: composer
        service: Root.service
        session: Root.session
        navigator: Root.navigator
        Component.onCompleted: startWith(page.files)
    }

    Shortcut {
        sequences: [StandardKey.Paste]
        onActivated: composer.paste()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 14
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: HudScrollBar {}

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: 14
            width: Math.min(620, scroller.width) - 28
            spacing: 0

            HudSegments {
                objectName: "modeChoice"
                Layout.fillWidth: true
                options: [
                    { label: qsTr("Photos & videos"), icon: "photo_library" },
                    { label: qsTr("Video link"), icon: "link" }
                ]
                current: composer.linkMode ? 1 : 0
                onChosen: index => composer.linkMode = index === 1
            }

            HudPanel {
                id: mediaPanel
                Layout.fillWidth: true
                Layout.topMargin: 12
                padding: 14

                ColumnLayout {
                    width: mediaPanel.width - 2 * mediaPanel.padding
                    spacing: 0

                    HudTextField {
                        id: linkField
                        objectName: "linkField"
                        Layout.fillWidth: true
                        visible: composer.linkMode
                        label: qsTr("Video link")
                        hint: qsTr("YouTube, Vimeo or .mp4 link")
                        icon: "link"
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    }
                    PickedRow {
                        objectName: "pickedRow"
                        Layout.fillWidth: true
                        visible: !composer.linkMode && count > 0
                        controller: composer
                    }
                    Text {
                        objectName: "fileCounter"
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Layout.bottomMargin: 10
                        visible: !composer.linkMode && composer.files.count > 0
                        text: composer.files.count + "/" + composer.fileLimit + " · "
                              + qsTr("Drag to reorder — the first one is the cover.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Hud.muted
                        font.pixelSize: Hud.bodySmallSize
                    }
                    HudTonalButton {
                        objectName: "chooseButton"
                        visible: !composer.linkMode
                        enabled: composer.files.count < composer.fileLimit
                        glyph: "add_photo_alternate"
                        text: qsTr("Choose photos / videos")
                        onClicked: composer.choose()
                    }
                }
            }

            HudPanel {
                id: detailsPanel
                Layout.fillWidth: true
                Layout.topMargin: 12
                padding: 14
                glow: 0.4

                ColumnLayout {
                    width: detailsPanel.width - 2 * detailsPanel.padding
                    spacing: 8

                    HudTextArea {
                        id: captionField
                        objectName: "captionField"
                        Layout.fillWidth: true
                        label: qsTr("Write a caption…")
                        icon: "notes"
                        minimumLines: 2
                        maximumLines: 6
                        maximumLength: composer.captionLimit
                        text: page.caption
                        // A picture in the clipboard is the post's; text is the caption's.
                        onPasting: event => event.accepted = composer.paste(true)
                    }
                    HudTextField {
                        id: tagsField
                        objectName: "tagsField"
                        Layout.fillWidth: true
                        label: qsTr("#Tags")
                        hint: "#sunrise #family"
                        icon: "sell"
                    }
                    HudTextField {
                        id: locationField
                        objectName: "locationField"
                        Layout.fillWidth: true
                        Layout.topMargin: 2
                        label: qsTr("Location")
                        icon: "place"
                        maximumLength: composer.locationLimit
                    }
                    Label {
                        Layout.alignment: Qt.AlignRight
                        Layout.topMargin: -6
                        text: locationField.length + "/" + composer.locationLimit
                        color: Hud.muted
                        font.pixelSize: Hud.bodySmallSize
                    }
                    HudTextField {
                        id: peopleField
                        objectName: "peopleField"
                        Layout.fillWidth: true
                        label: qsTr("Tag people")
                        hint: "@username"
                        icon: "person_add"
                    }
                    HudChoiceField {
                        objectName: "visibilityChoice"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        label: qsTr("Who can see this")
                        glyph: "visibility"
                        options: [
                            { key: "public", label: qsTr("Public — anyone can see") },
                            { key: "members", label: qsTr("Members — signed-in users only") },
                            { key: "unlisted", label: qsTr("Unlisted — only people with the link") }
                        ]
                        current: composer.visibility
                        onChosen: key => composer.visibility = key
                    }
                    AiTick {
                        Layout.fillWidth: true
                        checked: composer.aiMade
                        onToggled: value => composer.aiMade = value
                    }
                }
            }

            Text {
                objectName: "postError"
                Layout.fillWidth: true
                Layout.topMargin: 12
                visible: composer.error.length > 0
                text: qsTr(composer.error)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Hud.danger
                font.weight: Font.DemiBold
            }
            HudProgressBar {
                objectName: "uploadBar"
                Layout.fillWidth: true
                Layout.topMargin: 14
                visible: composer.busy
                value: composer.progress
            }
            HudButton {
                objectName: "shareButton"
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.bottomMargin: 30
                glyph: "send"
                text: qsTr("Share")
                busy: composer.busy
                busyText: qsTr("Uploading… keep the app open")
                onClicked: page.publish()
            }
        }
    }

    MediaDropArea {
        objectName: "postDropArea"
        anchors.fill: parent
        onFilesDropped: urls => composer.addDropped(urls)
    }
}
