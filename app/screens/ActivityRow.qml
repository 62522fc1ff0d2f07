import QtQuick
import Lumbrel
import QtQuick.Controls

// One activity: who acted and what they did, when, and the post concerned.
ItemDelegate {
    id: row

    required property var modelData
    required property int index
    required property ActivityScreenController controller

    objectName: "activityRow"
    Accessible.name: modelData.name + " " + controller.line(modelData, Root.lang)
    padding: 12
    topPadding: 10
    bottomPadding: 10
    onClicked: controller.open(index)

    background: Rectangle {
        objectName: "rowTint"
        color: row.modelData.isNew ? Hud.alpha(Hud.accent, 0.08) : "transparent"
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    contentItem: Item {
        implicitHeight: Math.max(avatar.height, texts.implicitHeight)

        Avatar {
            id: avatar
            anchors.verticalCenter: parent.verticalCenter
            size: 42
            imageUrl: row.modelData.avatar
            name: row.modelData.name
            MouseArea {
                objectName: "activityAvatar"
                anchors.fill: parent
                onClicked: row.controller.openActor(row.index)
            }

            Rectangle {
                x: parent.width - width + 3
                y: parent.height - height + 3
                width: 20
                height: 20
                radius: 10
                color: Hud.accent
                border.width: 1.5
                border.color: Hud.surface
                GlowIcon {
                    anchors.centerIn: parent
                    name: row.controller.icon(row.modelData.kind)
                    size: 12
                    blur: 4
                    color: "white"
                }
            }
        }

        Column {
            id: texts
            anchors.left: avatar.right
            anchors.leftMargin: 14
            anchors.right: thumb.left
            anchors.rightMargin: thumb.width > 0 ? 12 : 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "activityTitle"
                width: parent.width
                textFormat: Text.StyledText
                text: row.controller.title(row.modelData, Root.lang)
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: Hud.text
                font.pixelSize: Hud.bodyMediumSize
            }
            Text {
                text: VFormat.ago(row.modelData.createdAt, Root.lang)
                color: Hud.muted
                font.pixelSize: Hud.bodySmallSize
            }
        }

        Item {
            id: thumb
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: row.modelData.postThumb.length > 0 ? 46 : 0
            height: 46
            Image {
                id: picture
                anchors.fill: parent
                visible: false
                source: thumb.width > 0 ? Root.session.api.abs(row.modelData.postThumb) : ""
                sourceSize: Qt.size(92, 92)
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            ShaderEffect {
                objectName: "activityThumb"
                anchors.fill: parent
                visible: picture.status === Image.Ready
                property var source: picture
                property vector2d itemSize: Qt.vector2d(width, height)
                property real corner: 6
                fragmentShader: "qrc:/shaders/picture_rounded.frag.qsb"
            }
        }
    }
}
