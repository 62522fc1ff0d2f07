import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// One placement, in a strip or in a pop-up: its content by kind, with a close
// button at its right. Every text from the server is shown as plain text.
Item {
    id: placeItem
    objectName: "place_" + (place.id ?? "")

    property var place: ({})
    property bool popup: false
    readonly property bool colored: place.colored === true
    readonly property color ink: colored ? place.ink : Hud.text

    implicitHeight: row.implicitHeight + row.anchors.topMargin + row.anchors.bottomMargin

    Rectangle {
        anchors.fill: parent
        visible: placeItem.colored
        radius: placeItem.popup ? 16 : 0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: placeItem.colored ? placeItem.place.bg1 : "transparent" }
            GradientStop { position: 1; color: placeItem.colored ? placeItem.place.bg2 : "transparent" }
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 4
        anchors.topMargin: placeItem.popup ? 18 : 8
        anchors.bottomMargin: placeItem.popup ? 14 : 8
        spacing: 4

        Loader {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            sourceComponent: ({ image: picture, video: video, countdown: countdown, buttons: buttons,
                                cards: cards, quote: quote })[placeItem.place.kind] ?? plain
        }
        ToolButton {
            objectName: "closePlace"
            Layout.alignment: Qt.AlignTop
            Accessible.name: qsTr("Close")
            contentItem: Icon { name: "close"; color: placeItem.ink }
            onClicked: Root.places.close(placeItem.place.id)
        }
    }

    // Every line of content is followed by 6 pixels.
    component Lines: Column {
        spacing: 6
        bottomPadding: 6
    }
    component Heading: Text {
        width: parent.width
        visible: text.length > 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Hud.titleMediumSize
        font.weight: Font.Bold
    }
    component Body: Text {
        width: parent.width
        visible: text.length > 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Hud.bodyMediumSize
    }

    Component {
        id: plain
        Lines {
            Heading { text: placeItem.place.title; color: placeItem.ink }
            Body { text: placeItem.place.text; color: placeItem.ink }
            VonuPlaceButton {
                colored: placeItem.colored
                ink: placeItem.ink
                visible: placeItem.place.label.length > 0
                text: placeItem.place.label
                url: placeItem.place.url
            }
        }
    }
    Component {
        id: picture
        Lines {
            Image {
                id: image
                objectName: "placePicture"
                width: parent.width
                height: placeItem.popup ? (implicitWidth > 0 ? Math.min(implicitHeight, implicitHeight * width / implicitWidth) : 0)
                                   : 110
                visible: placeItem.place.src.length > 0 && status !== Image.Error
                source: placeItem.place.src
                fillMode: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                asynchronous: true
                Accessible.role: Accessible.Graphic
                Accessible.name: placeItem.place.alt
                MouseArea {
                    anchors.fill: parent
                    enabled: placeItem.place.link.length > 0
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: Root.places.open(placeItem.place.link)
                }
            }
            Body {
                text: placeItem.place.caption
                color: placeItem.ink
                font.pixelSize: Hud.bodySmallSize
            }
        }
    }
    Component {
        id: video
        Lines {
            VonuPlaceButton {
                colored: placeItem.colored
                ink: placeItem.ink
                glyph: "play_arrow"
                text: placeItem.place.title.length > 0 ? placeItem.place.title : "▶"
                url: placeItem.place.url
            }
        }
    }
    Component {
        id: countdown
        Lines {
            Heading { text: placeItem.place.title; color: placeItem.ink }
            VonuCountdown {
                objectName: "countdownText"
                width: parent.width
                until: placeItem.place.until
                after: placeItem.place.after
                color: placeItem.ink
            }
            VonuPlaceButton {
                colored: placeItem.colored
                ink: placeItem.ink
                visible: placeItem.place.label.length > 0
                text: placeItem.place.label
                url: placeItem.place.url
            }
        }
    }
    Component {
        id: buttons
        Lines {
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: placeItem.place.buttons
                    // 8 pixels between buttons, 6 between rows.
                    Item {
                        required property var modelData
                        width: button.implicitWidth + 2
                        height: button.implicitHeight
                        VonuPlaceButton {
                            id: button
                            colored: placeItem.colored
                            ink: placeItem.ink
                            text: parent.modelData.label
                            url: parent.modelData.url
                            primary: !parent.modelData.ghost
                        }
                    }
                }
            }
        }
    }
    Component {
        id: cards
        Lines {
            Heading { text: placeItem.place.title; color: placeItem.ink }
            ListView {
                width: parent.width
                height: placeItem.popup ? 190 : 120
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: placeItem.place.cards
                delegate: VonuPlaceCard {
                    height: ListView.view.height
                    ink: placeItem.ink
                    onOpened: url => Root.places.open(url)
                }
            }
        }
    }
    Component {
        id: quote
        Lines {
            Text {
                width: parent.width
                text: "“" + placeItem.place.text + "”"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: placeItem.ink
                font.pixelSize: Hud.titleMediumSize
                font.italic: true
            }
            Body {
                text: placeItem.place.by.length > 0 ? "— " + placeItem.place.by : ""
                color: placeItem.ink
                font.pixelSize: Hud.bodySmallSize
            }
        }
    }
}
