import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// One post with the people tagged in it and its comments, and a field to add one.
Page {
    id: page
    objectName: "postScreen"

    required property var post

    // Every way back hands back the post as it now stands.
    function goBack() { Root.navigator.pop(controller.post) }

    title: qsTr("Post")
    focus: true
    Keys.onBackPressed: goBack()

    header: TitleBar {
        title: page.title
        showBack: true
        onBack: page.goBack()
    }
    background: HudBackdrop {}

    PostScreenController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
        input: page.post
        onCommentSent: {
            list.holding = "comment"
            editor.text = ""
            editor.focus = false
            page.forceActiveFocus()
        }
        onDeleted: Root.navigator.pop("deleted")
    }

    ListView {
        id: list
        objectName: "commentList"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Hud.columnWidth)
        clip: true
        model: controller.comments
        boundsBehavior: Flickable.StopAtBounds
        // Until the member scrolls, the list holds one place in view while
        // rows grow and the model is replaced: the post while it and its media
        // load, then the comment the member has just sent.
        property string holding: "post"
        function hold() {
            if (holding === "post")
                positionViewAtBeginning()
            else if (holding === "comment")
                positionViewAtEnd()
        }
        onMovementStarted: holding = ""
        onCountChanged: hold()
        onContentHeightChanged: hold()

        header: ColumnLayout {
            width: list.width
            spacing: 0

            PostView {
                Layout.fillWidth: true
                post: controller.post
                shareUrl: controller.sharePath
                hasMenu: controller.isOwner
                onChanged: changedPost => controller.store(changedPost)
                onMenuRequested: controller.ownerMenu()
            }
            Flow {
                objectName: "taggedRow"
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.bottomMargin: 8
                visible: controller.loaded && controller.tagged.length > 0
                spacing: 6

                Icon {
                    name: "person_pin"
                    size: 18
                    color: Hud.muted
                    height: 26
                }
                Repeater {
                    model: controller.tagged
                    Rectangle {
                        required property string modelData
                        objectName: "taggedChip_" + modelData
                        width: chipLabel.implicitWidth + 16
                        height: 26
                        radius: 13
                        color: Hud.chip
                        border.width: 1
                        border.color: Hud.outline
                        Label {
                            id: chipLabel
                            anchors.centerIn: parent
                            text: "@" + parent.modelData
                            textFormat: Text.PlainText
                            color: Hud.text
                            font.pixelSize: Hud.bodySmallSize
                        }
                        TapHandler { onTapped: controller.openProfile(parent.modelData) }
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Hud.outline
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                text: qsTr("Comments")
                color: Hud.text
                font.pixelSize: Hud.titleMediumSize
                font.weight: Font.Bold
            }
            BusyIndicator {
                objectName: "loadingSpinner"
                Layout.alignment: Qt.AlignHCenter
                Layout.margins: 24
                visible: !controller.loaded && controller.error.length === 0
                running: visible
            }
            EmptyState {
                objectName: "loadError"
                Layout.fillWidth: true
                visible: controller.error.length > 0
                icon: "cloud_off"
                text: qsTr(controller.error)
            }
            Label {
                objectName: "noComments"
                Layout.fillWidth: true
                Layout.margins: 20
                visible: controller.loaded && list.count === 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("No comments yet — be the first.")
                color: Hud.muted
            }
        }

        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "comment_" + index
            width: list.width
            leftPadding: 14
            rightPadding: 14
            onPressAndHold: controller.reportComment(index)

            contentItem: RowLayout {
                spacing: 12
                Avatar {
                    Layout.alignment: Qt.AlignTop
                    name: row.modelData.name
                    size: 34
                    TapHandler { onTapped: controller.openProfile(row.modelData.owner) }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    VonuTapText {
                        objectName: "commentText"
                        Layout.fillWidth: true
                        text: row.modelData.text
                        leading: [{ text: row.modelData.name + "  ", bold: true }]
                    }
                    Label {
                        Layout.fillWidth: true
                        text: VFormat.ago(row.modelData.createdAt, Root.lang)
                        textFormat: Text.PlainText
                        color: Hud.muted
                        font.pixelSize: Hud.bodySmallSize
                    }
                }
            }
        }

        footer: Item { width: list.width; height: 16 }
    }

    ScrollKeys {
        view: list
        onScrolled: list.holding = ""
    }

    footer: Rectangle {
        implicitHeight: bar.implicitHeight + 12
        color: Hud.surface
        Rectangle {
            width: parent.width
            height: 1
            color: Hud.alpha(Hud.pink, 0.3)
        }
        RowLayout {
            id: bar
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 6
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 6

            TextArea {
                id: editor
                objectName: "commentEditor"
                Layout.fillWidth: true
                Layout.maximumHeight: Math.ceil(4 * font.pixelSize * 1.4) + topPadding + bottomPadding
                wrapMode: TextEdit.Wrap
                placeholderText: qsTr("Add a comment…")
                placeholderTextColor: Hud.muted
                color: Hud.text
                background: null
                Keys.onReturnPressed: event => {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                        return
                    }
                    controller.send(editor.text)
                }
                Keys.onEnterPressed: event => {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                        return
                    }
                    controller.send(editor.text)
                }
            }
            ToolButton {
                objectName: "sendButton"
                enabled: !controller.sending
                HudToolTip { text: qsTr("Post") }
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: controller.sending
                        running: visible
                        width: 20
                        height: 20
                        padding: 0
                    }
                    Icon {
                        anchors.fill: parent
                        visible: !controller.sending
                        name: "send"
                        color: Hud.pink
                    }
                }
                onClicked: controller.send(editor.text)
            }
        }
    }
}
