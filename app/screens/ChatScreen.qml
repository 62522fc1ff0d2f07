import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// One conversation: the other member in the title, the messages as bubbles,
// and the field to write the next one.
Page {
    id: page
    objectName: "chatScreen"

    required property double threadId

    focus: true
    header: TitleBar {
        showBack: true
        title: controller.loaded ? "" : qsTr("Messages")
        onBack: Root.navigator.pop()

        ToolButton {
            objectName: "reportChatButton"
            visible: controller.loaded
            Accessible.name: qsTr("Report messages")
            HudToolTip { text: parent.Accessible.name }
            contentItem: Icon { name: "outlined_flag"; color: Hud.text }
            onClicked: controller.report()
        }
    }
    background: HudBackdrop {}

    ChatScreenController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
        threadId: page.threadId
        onSent: input.text = ""
        onArrived: list.toEnd()
    }

    // The other member over the title bar's empty title, opening their profile.
    ItemDelegate {
        objectName: "chatPeer"
        parent: page.header
        visible: controller.loaded
        x: 52
        width: Math.min(implicitWidth, page.width - x - 64)
        height: page.header.height
        padding: 4
        Accessible.name: controller.thread.name
        onClicked: controller.openProfile()
        contentItem: RowLayout {
            spacing: 10
            Avatar {
                imageUrl: controller.thread.avatar
                name: controller.thread.name
                size: 32
            }
            Label {
                objectName: "chatPeerName"
                Layout.fillWidth: true
                text: controller.thread.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Hud.text
                font.pixelSize: 17
                font.weight: Font.ExtraBold
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !controller.loaded
        running: visible
    }
    Label {
        objectName: "sayHello"
        anchors.centerIn: parent
        visible: controller.loaded && list.count === 0
        text: qsTr("Say hello 👋")
        color: Hud.muted
        font.pixelSize: Hud.titleMediumSize
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        anchors.margins: 12
        visible: controller.loaded
        clip: true
        spacing: 6
        model: controller.messages
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: HudScrollBar {}

        // To the end once the new rows have been drawn.
        property bool endWanted: false
        function toEnd() {
            endWanted = true
            if (page.Window.window)
                page.Window.window.update()
        }
        Connections {
            target: page.Window.window
            enabled: list.endWanted
            function onFrameSwapped() {
                list.endWanted = false
                if (!list.visible)
                    return
                scroll.to = Math.max(list.originY, list.originY + list.contentHeight - list.height)
                scroll.restart()
            }
        }
        NumberAnimation {
            id: scroll
            target: list
            property: "contentY"
            duration: 200
            easing.type: Easing.OutCubic
            // Rows not made yet were only estimated: settle on the true end.
            onFinished: list.positionViewAtEnd()
        }

        delegate: ChatBubble {
            required property int index
            objectName: "message_" + index
            width: list.width
            maximumWidth: page.Window.width * 0.75
        }
    }

    ScrollKeys { view: list }

    footer: Rectangle {
        implicitHeight: bar.implicitHeight + 12
        color: Hud.surface
        Rectangle {
            width: parent.width
            height: 1
            color: Hud.alpha(Hud.accent, 0.4)
        }
        RowLayout {
            id: bar
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 6
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 6

            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(input.implicitHeight, Math.ceil(4 * input.font.pixelSize * 1.4) + input.topPadding + input.bottomPadding)
                TextArea {
                    id: input
                    objectName: "messageInput"
                    wrapMode: TextEdit.Wrap
                    placeholderText: qsTr("Message…")
                    placeholderTextColor: Hud.muted
                    color: Hud.text
                    background: null
                    focus: true
                    Keys.onReturnPressed: event => page.enter(event)
                    Keys.onEnterPressed: event => page.enter(event)
                }
            }
            ToolButton {
                objectName: "sendButton"
                enabled: !controller.sending
                Accessible.name: qsTr("Send")
                HudToolTip { text: parent.Accessible.name }
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: controller.sending
                        running: visible
                        width: 20
                        height: 20
                        padding: 0
                    }
                    Icon {
                        anchors.fill: parent
                        visible: !controller.sending
                        name: "send"
                        color: Hud.accent
                    }
                }
                onClicked: controller.send(input.text)
            }
        }
    }

    // Enter sends; Shift+Enter starts a new line.
    function enter(event) {
        if (event.modifiers & Qt.ShiftModifier) {
            event.accepted = false
            return
        }
        controller.send(input.text)
    }
}
