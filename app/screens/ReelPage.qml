import QtQuick
import Lumbrel
import QtQuick.Controls

// One reel on a full page: its poster, or the player once it may play, with
// the channel, title, views and the like button over a shade.
Item {
    id: page
    objectName: "reelPage"

    required property var reel
    required property string key
    // The page is on screen in the tab on screen: only then does it play.
    property bool playing: false
    readonly property alias reelController: controller

    clip: true

    ReelPageController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
        reel: page.reel
        active: page.playing
        onMediaChanged: {
            // A player starts a turn later, so that the page left behind has
            // stopped its own first: a player stopping while another starts
            // holds the UI thread until the new one gives up waiting for it.
            if (controller.media.source)
                Qt.callLater(page.showMedia)
            else
                page.showMedia()
        }
    }

    function showMedia() {
        if (controller.media.source)
            mediaView.setSource(controller.media.source, controller.media.properties)
        else
            mediaView.source = ""
    }
    Component.onCompleted: showMedia()

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    Image {
        objectName: "reelPoster"
        anchors.fill: parent
        visible: mediaView.status !== Loader.Ready && status === Image.Ready
        source: controller.poster
        sourceSize: Qt.size(1080, 1080)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    Loader {
        id: mediaView
        objectName: "reelMedia"
        anchors.fill: parent
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.45; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.67) }
        }
    }

    component ShadowText: Text {
        textFormat: Text.PlainText
        color: "white"
        style: Text.Raised
        styleColor: Qt.rgba(0, 0, 0, 0.7)
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 80
        anchors.bottomMargin: 56
        spacing: 6
        ShadowText {
            objectName: "reelChannel"
            width: Math.min(implicitWidth, parent.width)
            elide: Text.ElideRight
            text: "@" + page.reel.channel
            font.pixelSize: 15
            font.weight: Font.Bold
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: controller.openChannel()
            }
        }
        ShadowText {
            objectName: "reelTitle"
            width: parent.width
            text: page.reel.title
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 14
        }
        ShadowText {
            objectName: "reelViews"
            text: VFormat.compactNum(page.reel.views) + " " + qsTr("views")
            color: Qt.rgba(1, 1, 1, 0.8)
            font.pixelSize: 12
        }
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 10
        anchors.bottomMargin: 70
        spacing: 2
        AbstractButton {
            id: heart
            objectName: "reelLike"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 54
            height: 54
            Accessible.name: controller.liked ? qsTr("Unlike") : qsTr("Like")
            HudToolTip { text: heart.Accessible.name }
            onClicked: controller.like()
            contentItem: Item {
                Icon {
                    id: heartGlyph
                    anchors.centerIn: parent
                    name: controller.liked ? "favorite" : "favorite_border"
                    size: 34
                    color: controller.liked ? Hud.pink : "white"
                    visible: false
                }
                SoftGlow {
                    anchors.fill: heartGlyph
                    source: heartGlyph
                    color: controller.liked ? Hud.alpha(Hud.pink, 0.7) : Qt.rgba(0, 0, 0, 0.6)
                    blur: 10
                }
            }
            background: Item {}
        }
        ShadowText {
            objectName: "reelLikes"
            anchors.horizontalCenter: parent.horizontalCenter
            text: VFormat.compactNum(controller.likes)
            font.pixelSize: 13
            font.weight: Font.Bold
        }
    }
}
