import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The QUOVAN apps: share the member's details with the sibling apps, this
// app's update, and the sibling apps by section.
Page {
    id: page
    objectName: "vonuAppsPage"

    title: qsTranslate("vonu", "QUOVAN apps")
    header: TitleBar {
        title: page.title
        showBack: Root.navigator.canPop()
        onBack: Root.navigator.pop()
    }
    background: HudBackdrop {}

    VonuAppsPageController {
        id: controller
        registry: Root.registry
        updates: Root.updates
        navigator: Root.navigator
        Component.onCompleted: start()
    }

    BusyIndicator {
        objectName: "appsLoading"
        anchors.centerIn: parent
        visible: !controller.loaded
        running: visible
    }

    Flickable {
        id: flick
        objectName: "appsList"
        anchors.fill: parent
        visible: controller.loaded
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: HudScrollBar {}

        ColumnLayout {
            id: column
            x: (flick.width - width) / 2
            y: 16
            width: Math.min(flick.width - 32, Hud.columnWidth)
            spacing: 12

            VonuConnectCard {
                Layout.fillWidth: true
                controller: controller
            }
            VonuUpdatesCard {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                controller: controller
            }
            Repeater {
                model: controller.sections
                ColumnLayout {
                    id: group
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    spacing: 8
                    VonuSectionHeader {
                        Layout.fillWidth: true
                        section: group.modelData
                        count: group.modelData.count
                    }
                    Repeater {
                        model: group.modelData.apps
                        VonuAppTile {
                            required property var modelData
                            Layout.fillWidth: true
                            app: modelData
                            onOpened: controller.open(modelData.id)
                        }
                    }
                }
            }
        }
    }
}
