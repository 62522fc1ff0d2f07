import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The full-width card of one post: author, media, actions, and its texts.
Item {
    id: card
    objectName: "postView"

    required property var post
    property string shareUrl
    // Whether the owner handles openRequested / menuRequested.
    property bool openable: false
    property bool hasMenu: false
    readonly property alias cardController: controller
    readonly property var shown: controller.post

    signal changed(var post)
    signal openRequested()
    signal menuRequested()

    implicitWidth: 400
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.ListItem
    Accessible.name: qsTr("Post by %1").arg(shown.name.length > 0 ? shown.name : shown.owner)
    Accessible.description: shown.caption

    PostViewController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
        input: card.post
        onChanged: post => card.changed(post)
    }

    ColumnLayout {
        id: column
        width: card.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 4
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 0

            Avatar {
                objectName: "authorAvatar"
                imageUrl: card.shown.avatar
                name: card.shown.name
                size: 34
                TapHandler { onTapped: controller.openProfile() }
            }
            Item { implicitWidth: 10 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Label {
                        objectName: "authorName"
                        // Long names are cut; the row never pushes the actions out.
                        Layout.preferredWidth: Math.min(implicitWidth, card.width - 160)
                        text: card.shown.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Hud.text
                        font.pixelSize: Hud.titleMediumSize - 2
                        font.weight: Font.ExtraBold
                    }
                    AiBadge {
                        objectName: "aiBadge"
                        visible: card.shown.aiMade
                    }
                    Item { Layout.fillWidth: true }
                }
                Label {
                    objectName: "location"
                    Layout.fillWidth: true
                    visible: card.shown.location.length > 0
                    text: card.shown.location
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Hud.muted
                    font.pixelSize: Hud.bodySmallSize
                }
                TapHandler { onTapped: controller.openProfile() }
            }
            ToolButton {
                objectName: "menuButton"
                visible: card.hasMenu
                contentItem: Icon { name: "more_vert"; color: Hud.text }
                onClicked: card.menuRequested()
            }
            ToolButton {
                objectName: "reportButton"
                visible: !card.hasMenu && !controller.mine
                HudToolTip { text: qsTr("Report") }
                contentItem: Icon { name: "outlined_flag"; color: Hud.text }
                onClicked: controller.report()
            }
        }

        PostMedia {
            id: media
            objectName: "postMedia"
            Layout.fillWidth: true
            Layout.preferredHeight: width
            post: card.shown
            onDoubleTapped: controller.like(true)
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            spacing: 0

            ToolButton {
                objectName: "likeButton"
                HudToolTip { text: card.shown.liked ? qsTr("Unlike") : qsTr("Like") }
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon {
                        id: heart
                        anchors.fill: parent
                        name: card.shown.liked ? "favorite" : "favorite_border"
                        color: card.shown.liked ? Hud.pink : Hud.text
                    }
                    // Built only while liked: a blur per card costs memory.
                    Loader {
                        anchors.fill: heart
                        active: card.shown.liked
                        sourceComponent: SoftGlow {
                            source: heart
                            color: Hud.alpha(Hud.pink, 0.8)
                            blur: 12
                        }
                    }
                }
                onClicked: controller.like(false)
            }
            ToolButton {
                objectName: "commentsButton"
                enabled: card.openable
                HudToolTip { text: qsTr("Comments") }
                contentItem: Icon { name: "chat_bubble_outline"; color: Hud.text; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: card.openRequested()
            }
            ToolButton {
                objectName: "shareButton"
                HudToolTip { text: qsTr("Share") }
                contentItem: Icon { name: "send"; color: Hud.text }
                onClicked: controller.share(card.shareUrl)
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "saveButton"
                HudToolTip { text: card.shown.saved ? qsTr("Saved") : qsTr("Save") }
                contentItem: Icon {
                    name: card.shown.saved ? "bookmark" : "bookmark_border"
                    color: card.shown.saved ? "#FFA63D" : Hud.text
                }
                onClicked: controller.save()
                onPressAndHold: controller.saveToCollection()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            spacing: 4

            Label {
                objectName: "likesText"
                Layout.fillWidth: true
                visible: card.shown.likes > 0
                text: VFormat.compactNum(card.shown.likes) + " " + (card.shown.likes === 1 ? qsTr("like") : qsTr("likes"))
                textFormat: Text.PlainText
                color: Hud.text
                font.pixelSize: Hud.bodyMediumSize
                font.weight: Font.ExtraBold
            }
            VonuTapText {
                id: caption
                objectName: "caption"
                Layout.fillWidth: true
                visible: card.shown.caption.length > 0
                text: card.shown.caption
                leading: [{ text: card.shown.name + "  ", bold: true }]
                elide: Text.ElideRight
                maximumLineCount: controller.expanded ? 100000 : 6
                // A tap on the words, not on a link, shows or folds the rest.
                TapHandler {
                    onTapped: point => {
                        if (caption.paragraph.linkAt(point.position.x, point.position.y) === "")
                            controller.expanded = !controller.expanded
                    }
                }
            }
            Label {
                objectName: "tags"
                Layout.fillWidth: true
                visible: card.shown.tags.length > 0
                text: card.shown.tags.map(tag => "#" + tag).join(" ")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Hud.secondary
                font.pixelSize: Hud.bodyMediumSize
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "commentsLink"
                Layout.fillWidth: true
                visible: card.openable && card.shown.comments > 0
                text: qsTr("View all comments") + " (" + card.shown.comments + ")"
                textFormat: Text.PlainText
                color: Hud.muted
                font.pixelSize: Hud.bodyMediumSize
                TapHandler { onTapped: card.openRequested() }
            }
            Label {
                objectName: "age"
                Layout.fillWidth: true
                Layout.bottomMargin: 12
                text: VFormat.ago(card.shown.createdAt, Root.lang)
                textFormat: Text.PlainText
                color: Hud.muted
                font.pixelSize: Hud.bodySmallSize
            }
        }
    }
}
