import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The top of a profile: picture, counts, names and bio in a glowing card,
// the actions that fit the viewer's relation to the member, and under the
// card the note for a blocked member or an empty grid.
Column {
    id: header

    required property ProfileScreenController controller
    required property bool asTab
    required property int postCount
    readonly property var profile: controller.profile

    topPadding: 14
    bottomPadding: 8
    spacing: 10

    component Count: Column {
        property alias number: value.text
        property alias label: caption.text
        Layout.fillWidth: true
        spacing: 2
        GlowText {
            id: value
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Label {
            id: caption
            anchors.horizontalCenter: parent.horizontalCenter
            color: Hud.muted
            font.pixelSize: Hud.bodySmallSize
        }
    }

    HudPanel {
        id: card
        objectName: "profileCard"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(620, header.width - 24)
        padding: 18

        ColumnLayout {
            width: parent.width
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Item {
                    Layout.preferredWidth: 86
                    Layout.preferredHeight: 86
                    NeonGlow {
                        anchors.centerIn: parent
                        width: 78
                        height: 78
                        radius: 39
                        strength: 0.7
                    }
                    Avatar {
                        anchors.centerIn: parent
                        size: 78
                        imageUrl: header.profile.avatar
                        name: header.profile.display
                    }
                }
                Count {
                    objectName: "postsCount"
                    number: VFormat.compactNum(header.profile.posts)
                    label: qsTr("posts")
                }
                Count {
                    objectName: "followersCount"
                    number: VFormat.compactNum(header.profile.followers)
                    label: qsTr("followers")
                }
                Count {
                    objectName: "followingCount"
                    number: VFormat.compactNum(header.profile.following)
                    label: qsTr("following")
                }
            }
            Label {
                objectName: "displayName"
                Layout.fillWidth: true
                text: header.profile.display
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Hud.text
                font.pixelSize: Hud.titleMediumSize
                font.weight: Font.ExtraBold
            }
            Label {
                objectName: "profileHandle"
                Layout.fillWidth: true
                Layout.topMargin: -6
                text: "@" + header.profile.owner
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Hud.muted
                font.pixelSize: Hud.bodySmallSize
            }
            Label {
                objectName: "bio"
                Layout.fillWidth: true
                visible: header.profile.bio.length > 0
                text: header.profile.bio
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Hud.text
                font.pixelSize: Hud.bodyMediumSize
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 8
                HudButton {
                    objectName: "editButton"
                    visible: header.profile.isMe
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    kind: "outlined"
                    glyph: "edit"
                    text: qsTr("Edit profile")
                    onClicked: header.controller.edit()
                }
                HudButton {
                    objectName: "savedButton"
                    visible: header.profile.isMe
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    kind: "outlined"
                    glyph: "bookmark_border"
                    text: qsTr("Saved")
                    onClicked: header.controller.openSaved()
                }
                HudButton {
                    objectName: "followButton"
                    visible: !header.profile.isMe
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    kind: header.profile.isFollowing ? "outlined" : "filled"
                    text: header.profile.isFollowing ? qsTr("Following") : qsTr("Follow")
                    enabled: !header.controller.busy
                    onClicked: header.controller.follow()
                }
                ToolButton {
                    objectName: "moreButton"
                    visible: !header.profile.isMe
                    Accessible.name: qsTr("More")
                    HudToolTip { text: parent.Accessible.name }
                    contentItem: Icon { name: "more_vert"; color: Hud.text }
                    onClicked: moreMenu.open()
                    HudMenu {
                        id: moreMenu
                        objectName: "moreMenu"
                        y: parent.height
                        HudMenuItem {
                            objectName: "blockItem"
                            height: 48
                            text: header.profile.iBlocked ? qsTr("Unblock") : qsTr("Block")
                            onTriggered: header.controller.block()
                        }
                        HudMenuItem {
                            objectName: "reportItem"
                            height: 48
                            text: qsTr("Report")
                            onTriggered: header.controller.report()
                        }
                    }
                }
            }
        }
    }

    Label {
        objectName: "blockedNote"
        width: header.width
        visible: header.profile.iBlocked
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("You blocked this person. Unblock to see their posts.")
        color: Hud.muted
        font.pixelSize: Hud.bodyMediumSize
    }
    HudButton {
        objectName: "signOutButton"
        visible: header.asTab && header.profile.isMe
        width: Math.min(620, header.width - 24)
        anchors.horizontalCenter: parent.horizontalCenter
        kind: "text"
        glyph: "logout"
        text: qsTr("Sign out")
        onClicked: header.controller.signOut()
    }
    EmptyState {
        objectName: "profileEmpty"
        width: header.width
        visible: header.postCount === 0
        icon: "photo_camera"
        text: header.profile.isMe ? qsTr("Share your first photo — tap New post.") : qsTr("No posts yet.")
    }
}
