import QtQuick
import Lumbrel
import QtQuick.Controls

// The member's saved posts, filtered by collection with a row of chips.
Page {
    id: page
    objectName: "savedScreen"

    title: qsTr("Saved")
    header: TitleBar {
        title: page.title
        showBack: true
        onBack: Root.navigator.pop()
    }
    background: HudBackdrop {}

    SavedScreenController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
    }
    Component.onCompleted: controller.load()

    component Chip: AbstractButton {
        id: chip
        property bool selected: false
        property string glyph
        implicitHeight: 36
        leftPadding: 14
        rightPadding: 14
        background: Rectangle {
            radius: 10
            color: chip.selected ? Hud.alpha(Hud.accent, 0.25) : chip.hovered ? Hud.alpha(Hud.accent, 0.08) : Hud.chip
            border.width: 1
            border.color: chip.selected ? Hud.accent : Hud.outline
        }
        contentItem: Row {
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.glyph.length > 0
                name: chip.glyph
                size: 18
                color: Hud.accent
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                textFormat: Text.PlainText
                color: Hud.text
                font.pixelSize: Hud.bodyMediumSize
                font.weight: chip.selected ? Font.Bold : Font.Normal
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !controller.loaded
        running: visible
    }

    PostGrid {
        id: grid
        anchors.fill: parent
        visible: controller.loaded
        model: controller.posts
        loading: controller.loading
        onTapped: index => controller.open(index)
        onLongPressed: index => controller.move(index)
        onRefreshRequested: controller.load()

        header: Column {
            width: grid.width
            Flickable {
                objectName: "chipRow"
                width: parent.width
                height: 56
                contentWidth: chips.width + 24
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Row {
                    id: chips
                    x: 12
                    y: 10
                    spacing: 8
                    Chip {
                        objectName: "chipAll"
                        text: qsTr("All") + " (" + controller.total + ")"
                        selected: controller.filter === ""
                        onClicked: controller.pick("")
                    }
                    Chip {
                        objectName: "chipNone"
                        text: qsTr("No collection")
                        selected: controller.filter === "none"
                        onClicked: controller.pick("none")
                    }
                    Repeater {
                        model: controller.collections
                        Chip {
                            required property var modelData
                            objectName: "chip_" + modelData.key
                            text: modelData.name + " (" + modelData.count + ")"
                            selected: controller.filter === modelData.key
                            onClicked: controller.pick(modelData.key)
                            onPressAndHold: controller.deleteCollection(modelData.id)
                        }
                    }
                    Chip {
                        objectName: "newCollectionChip"
                        glyph: "add"
                        text: qsTr("New collection")
                        onClicked: controller.newCollection()
                    }
                }
            }
            EmptyState {
                objectName: "savedEmpty"
                width: parent.width
                visible: grid.count === 0
                height: visible ? implicitHeight : 0
                icon: "bookmark_border"
                text: qsTr("Tap the bookmark on any post to save it here. Long-press the bookmark to pick a collection.")
            }
        }
        footer: Item {
            width: grid.width
            height: 60
        }
    }
}
