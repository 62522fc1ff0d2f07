import QtQuick
import Lumbrel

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
    // An unseen story: a sweep of colours on its own soft glow, built only
    // when needed.
    Loader {
        anchors.fill: parent
        active: avatar.ring && avatar.unseen
        sourceComponent: ShaderEffect {
            objectName: "storyRing"
            readonly property real reach: Math.ceil(3 * sigma)
            anchors.fill: parent
            anchors.margins: -reach
            property vector2d itemSize: Qt.vector2d(width, height)
            property real outerRadius: avatar.width / 2
            property real band: avatar.ringWidth
            property real sigma: Theme.blurDeviation(10)
            property color glowColor: Qt.rgba(1, 0x3D / 255, 0xCB / 255, 0.55)
            fragmentShader: "qrc:/shaders/ring.frag.qsb"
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

        Rectangle {
            objectName: "letterFace"
            anchors.fill: parent
            radius: width / 2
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
            visible: false
            source: avatar.imageUrl.length > 0 && Root.session ? Root.session.api.abs(avatar.imageUrl) : ""
            sourceSize: Qt.size(avatar.size * 2, avatar.size * 2)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: true
        }
        ShaderEffect {
            // The picture cut to a circle straight from its own texture.
            anchors.fill: parent
            visible: picture.status === Image.Ready
            property var source: picture
            property real diameter: width
            fragmentShader: "qrc:/shaders/picture_circle.frag.qsb"
        }
    }
}
