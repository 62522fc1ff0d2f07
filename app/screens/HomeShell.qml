import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material

// The signed-in member's home: four tabs that stay alive, the title bar with
// the QUOVAN apps, activity, messages, language and theme, and the "New post" button.
Page {
    id: shell
    objectName: "homePage"

    readonly property bool wide: width >= 800
    readonly property var tabs: [
        { label: qsTr("Home"), icon: "home" },
        { label: qsTr("Discover"), icon: "explore" },
        { label: qsTr("Reels"), icon: "slow_motion_video" },
        { label: qsTr("You"), icon: "person" }
    ]

    HomeShellController {
        id: controller
        service: Root.service
        navigator: Root.navigator
        Component.onCompleted: startOn(Root.homeTab)
        onTabChosen: index => Root.homeTab = index
    }

    // A tab screen may offer reload(), scrollToTop() and its columnWidth;
    // the shell asks the one shown.
    readonly property Item shownTab: [feed, discover, reels, ownProfile][controller.selectedTab]
    function askShownTab(action) {
        if (typeof shownTab[action] === "function")
            shownTab[action]()
    }

    // "New post" floats in the margin beside the tab's column when it fits
    // there; otherwise the tab ends above it, so no card's actions lie under it.
    readonly property real newPostMargin: 20
    readonly property bool newPostBesideColumn:
        (body.width - (shownTab.columnWidth ?? body.width)) / 2 >= newPost.width + 2 * newPostMargin

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: shell.visible
        onActivated: shell.askShownTab("reload")
    }

    Component.onCompleted: controller.refreshBadges()
    // The rules are asked for once the shell has been drawn.
    Connections {
        id: firstFrame
        target: shell.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            controller.checkRules()
        }
    }

    component BadgedButton: ToolButton {
        id: button
        property string glyph
        property var count: 0
        HudToolTip { text: parent.Accessible.name }
        contentItem: Item {
            implicitWidth: 24
            implicitHeight: 24
            Icon { anchors.centerIn: parent; name: button.glyph; color: Hud.text }
            Rectangle {
                objectName: button.objectName + "Badge"
                readonly property string label: controller.badgeText(button.count)
                visible: label.length > 0
                x: 12
                y: -6
                height: 16
                width: Math.max(16, badgeLabel.implicitWidth + 8)
                radius: 8
                color: Hud.pink
                Text {
                    id: badgeLabel
                    anchors.centerIn: parent
                    text: parent.label
                    color: "white"
                    font.pixelSize: 10
                    font.weight: Font.Bold
                }
            }
        }
    }

    header: ToolBar {
        implicitHeight: 56
        background: Rectangle {
            color: Hud.bar
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Hud.alpha(Hud.accent, 0.35)
            }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8

            Item {
                implicitWidth: 26
                implicitHeight: 26
                GradientIcon {
                    anchors.fill: parent
                    name: "photo_library"
                    size: 26
                }
            }
            Label {
                objectName: "shellTitle"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: shell.wide ? "Lumbrel · " + shell.tabs[controller.selectedTab].label : "Lumbrel"
                color: Hud.text
                font.pixelSize: 19
                font.weight: Font.ExtraBold
                font.letterSpacing: 1.2
            }
            VonuAppsButton {
                onOpenRequested: page => controller.push(page)
            }
            VonuHelpButton {}
            BadgedButton {
                objectName: "activityButton"
                glyph: "favorite_border"
                count: controller.activityCount
                Accessible.name: qsTr("Activity")
                onClicked: controller.push("qrc:/qt/qml/Lumbrel/ActivityScreen.qml")
            }
            BadgedButton {
                objectName: "messagesButton"
                glyph: "chat_bubble_outline"
                count: controller.messagesCount
                Accessible.name: qsTr("Messages")
                onClicked: controller.push("qrc:/qt/qml/Lumbrel/InboxScreen.qml")
            }
            BadgedButton {
                objectName: "newStoryButton"
                visible: shell.wide
                glyph: "add_circle_outline"
                Accessible.name: qsTr("New story")
                onClicked: controller.newStory("qrc:/qt/qml/Lumbrel/NewStoryScreen.qml")
            }
            ToolButton {
                objectName: "languageButton"
                Accessible.name: qsTr("Language")
                HudToolTip { text: parent.Accessible.name }
                contentItem: Row {
                    spacing: 3
                    Icon { name: "translate"; color: Hud.text; anchors.verticalCenter: parent.verticalCenter }
                    Label {
                        objectName: "languageLabel"
                        visible: shell.wide
                        anchors.verticalCenter: parent.verticalCenter
                        text: Root.shortLabel(Root.lang)
                        color: Hud.text
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                }
                onClicked: languageMenu.open()

                HudMenu {
                    id: languageMenu
                    objectName: "languageMenu"
                    y: parent.height
                    Repeater {
                        model: Root.languages
                        HudMenuItem {
                            required property string modelData
                            objectName: "language_" + modelData
                            text: Root.nativeName(modelData)
                            mark: modelData === Root.lang ? "check" : ""
                            hasMark: true
                            onTriggered: Root.setLang(modelData)
                        }
                    }
                }
            }
            ToolButton {
                objectName: "themeButton"
                Accessible.name: qsTr("Toggle theme")
                HudToolTip { text: parent.Accessible.name }
                contentItem: Icon { name: "brightness_6"; color: Hud.text }
                onClicked: Hud.toggle()
            }
        }
    }

    background: HudBackdrop {}

    component ShellTab: ItemDelegate {
        id: tabButton
        required property int index
        required property var modelData
        readonly property bool selected: controller.selectedTab === index
        padding: 6
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.PageTab
        Accessible.name: modelData.label
        Accessible.selected: selected
        background: Rectangle {
            radius: 14
            color: tabButton.selected ? Hud.alpha(Hud.accent, shell.wide ? 0.18 : 0.20) : "transparent"
            border.width: tabButton.visualFocus ? 2 : 0
            border.color: Hud.text
        }
        contentItem: Column {
            spacing: 2
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: tabButton.modelData.icon
                size: 22
                color: tabButton.selected ? Hud.accent : Hud.muted
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tabButton.modelData.label
                color: tabButton.selected ? Hud.accent : Hud.muted
                font.pixelSize: shell.wide ? 11 : 10.5
                font.weight: tabButton.selected ? Font.ExtraBold : Font.Medium
            }
        }
        onClicked: {
            if (selected)
                shell.askShownTab("scrollToTop")
            controller.select(index)
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "navigationRail"
            visible: shell.wide
            Layout.fillHeight: true
            Layout.preferredWidth: 76
            color: Hud.bar
            Column {
                y: 12
                width: parent.width
                spacing: 8
                Repeater {
                    model: shell.tabs
                    ShellTab {
                        objectName: "railTab" + index
                        width: 68
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                }
            }
        }
        Rectangle {
            visible: shell.wide
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Hud.outline
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            StackLayout {
                id: body
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                currentIndex: controller.selectedTab

                FeedScreen {
                    id: feed
                    Connections {
                        target: controller
                        function onFeedReload() { feed.reload() }
                    }
                }
                DiscoverScreen { id: discover }
                ReelsScreen {
                    id: reels
                    active: controller.reelsActive
                }
                ProfileScreen {
                    id: ownProfile
                    username: Root.session.username
                    asTab: true
                    Connections {
                        target: controller
                        function onOwnProfileReload() { ownProfile.reload() }
                    }
                }
            }
            Item {
                objectName: "newPostDock"
                Layout.fillWidth: true
                Layout.preferredHeight: newPost.visible && !shell.newPostBesideColumn ? newPost.height + 24 : 0
            }
            Rectangle {
                id: bottomBar
                objectName: "bottomBar"
                visible: !shell.wide
                Layout.fillWidth: true
                Layout.preferredHeight: 64
                color: Hud.bar
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Repeater {
                        model: shell.tabs
                        ShellTab {
                            objectName: "barTab" + index
                            width: Math.min(96, (shell.width - 40) / 4)
                        }
                    }
                }
            }
        }
    }

    RoundButton {
        id: newPost
        objectName: "newPostButton"
        Accessible.name: qsTr("New post")
        visible: controller.selectedTab !== 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: shell.newPostMargin
        anchors.bottomMargin: (bottomBar.visible ? bottomBar.height : 0) + (shell.newPostBesideColumn ? shell.newPostMargin : 12)
        radius: 16
        padding: 14
        Material.background: Hud.accent
        Material.foreground: Hud.onAccent
        contentItem: Row {
            spacing: 8
            Icon { name: "add_a_photo"; color: Hud.onAccent; size: 22 }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("New post")
                color: Hud.onAccent
                font.weight: Font.ExtraBold
            }
        }
        onClicked: controller.newPost("qrc:/qt/qml/Lumbrel/NewPostScreen.qml")
    }
}
