import QtQuick
import Lumbrel
import Qt5Compat.GraphicalEffects

// A round profile picture with a letter face when there is none, and the
// story ring around it when asked.
Item {
    id: avatar

    property string imageUrl
    property string name
    property real size: 42
    property bool ring: false
    property bool unseen: false

    readonly property real gap: 2
    readonly property real ringWidth: 2.5
    readonly property bool pictureShown: picture.status === Image.Ready

    implicitWidth: ring ? size + 9 : size
    implicitHeight: implicitWidth
    width: implicitWidth
    height: implicitHeight

    // A seen story: a plain grey ring.
    Rectangle {
        objectName: "seenRing"
        anchors.fill: parent
        visible: avatar.ring && !avatar.unseen
        radius: width / 2
        color: "transparent"
        border.width: avatar.ringWidth
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.45)
    }
    // An unseen story: a sweep of colours on its own glow, built only when
    // needed.
    Loader {
        anchors.fill: parent
        active: avatar.ring && avatar.unseen
        sourceComponent: Item {
            id: whole
            // Set once this ring is whole. A list on a busy machine builds
            // the ring bit by bit, and the mask taking the hidden sweep as
            // its source polishes the gradient at once: polished before its
            // shader binding is set, the gradient is drawn with no shader.
            property bool complete: false
            Component.onCompleted: complete = true
            Item {
                id: sweep
                anchors.fill: parent
                visible: false
                ConicalGradient {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: "#FFA63D" }
                        GradientStop { position: 0.33; color: "#FF3DCB" }
                        GradientStop { position: 0.66; color: "#9B6BFF" }
                        GradientStop { position: 1.0; color: "#FFA63D" }
                    }
                }
            }
            Rectangle {
                id: band
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: avatar.ringWidth
                visible: false
            }
            Glow {
                // Drawn first, so the ring sits on its own glow.
                anchors.fill: parent
                source: painted
                color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.55)
                radius: 10
                samples: 21
                transparentBorder: true
            }
            OpacityMask {
                id: painted
                objectName: "storyRing"
                anchors.fill: parent
                source: whole.complete ? sweep : null
                maskSource: band
            }
        }
    }
    Rectangle {
        // The band of page background between ring and picture.
        anchors.centerIn: parent
        visible: avatar.ring
        width: avatar.size + 2 * avatar.gap
        height: width
        radius: width / 2
        color: Hud.dark ? "#070A12" : "white"
    }

    Item {
        id: face
        anchors.centerIn: parent
        width: avatar.size
        height: avatar.size
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: face.width
                height: face.height
                radius: width / 2
            }
        }

        Rectangle {
            objectName: "letterFace"
            anchors.fill: parent
            visible: avatar.imageUrl.length === 0 || picture.status === Image.Error
            color: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.18)
            Text {
                objectName: "letter"
                anchors.centerIn: parent
                text: avatar.name.length > 0 ? avatar.name.charAt(0).toUpperCase() : "?"
                textFormat: Text.PlainText
                color: "#FF3DCB"
                font.weight: Font.Black
                font.pixelSize: Math.max(1, 0.42 * avatar.size)
            }
        }
        Image {
            id: picture
            anchors.fill: parent
            visible: status === Image.Ready
            source: avatar.imageUrl.length > 0 && Root.session ? Root.session.api.abs(avatar.imageUrl) : ""
            sourceSize: Qt.size(avatar.size * 2, avatar.size * 2)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: true
        }
    }
}
