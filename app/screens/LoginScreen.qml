import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumbrel

// Sign-in: the password step, then the code step when the account asks for it.
Page {
    id: page

    readonly property bool canGoBack: StackView.view !== null && StackView.view.depth > 1

    title: qsTr("Sign in")

    Component.onCompleted: username.forceActiveFocus()

    function submit() {
        controller.submit(username.text, password.text, code.text)
    }

    LoginScreenController {
        id: controller
        session: Root.session
        onSignedIn: if (page.canGoBack) page.StackView.view.pop()
        onCodeStepChanged: if (codeStep) code.forceActiveFocus()
    }

    header: TitleBar {
        title: page.title
        showBack: page.canGoBack
        onBack: page.StackView.view.pop()
    }

    background: HudBackdrop {}

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, panel.height + 40)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: HudScrollBar {}

        HudPanel {
            id: panel
            glow: 0.8
            width: Math.min(420, scroller.width - 40)
            x: (scroller.width - width) / 2
            y: (scroller.contentHeight - height) / 2

            ColumnLayout {
                width: parent.width
                spacing: 14

                GlowIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: controller.codeStep ? "verified_user" : "photo_library"
                    color: Hud.pink
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: controller.codeStep ? qsTr("Two-step verification") : qsTr("Sign in to Lumbrel")
                    color: Hud.text
                    font.pixelSize: Hud.titleLargeSize
                    font.weight: Font.ExtraBold
                    font.letterSpacing: 0.6
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: controller.codeStep
                          ? qsTr("Enter the 6-digit code from your authenticator app, or a backup code.")
                          : qsTr("Use your QUOVAN account — the same username and password as the website.")
                    color: Hud.muted
                    font.pixelSize: Hud.bodySmallSize
                }
                HudTextField {
                    id: code
                    objectName: "codeField"
                    Layout.fillWidth: true
                    visible: controller.codeStep
                    label: qsTr("Code")
                    icon: "pin"
                    inputMethodHints: Qt.ImhDigitsOnly
                    Keys.onReturnPressed: page.submit()
                    Keys.onEnterPressed: page.submit()
                }
                HudTextField {
                    id: username
                    objectName: "usernameField"
                    Layout.fillWidth: true
                    visible: !controller.codeStep
                    focus: true
                    label: qsTr("Username")
                    icon: "person"
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Keys.onReturnPressed: password.forceActiveFocus()
                    Keys.onEnterPressed: password.forceActiveFocus()
                    KeyNavigation.tab: password
                }
                HudTextField {
                    id: password
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    visible: !controller.codeStep
                    label: qsTr("Password")
                    icon: "lock"
                    hasTrailing: true
                    echoMode: controller.obscure ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "•"
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    Keys.onReturnPressed: page.submit()
                    Keys.onEnterPressed: page.submit()

                    ToolButton {
                        objectName: "eyeButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        focusPolicy: Qt.NoFocus
                        Accessible.name: controller.obscure ? qsTr("Show password") : qsTr("Hide password")
                        HudToolTip { text: parent.Accessible.name }
                        contentItem: Icon {
                            name: controller.obscure ? "visibility" : "visibility_off"
                            size: 22
                            color: Hud.muted
                        }
                        onClicked: controller.obscure = !controller.obscure
                    }
                }
                Label {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    visible: controller.error.length > 0
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: qsTr(controller.error)
                    color: Hud.danger
                    font.weight: Font.DemiBold
                }
                HudButton {
                    objectName: "submitButton"
                    Layout.fillWidth: true
                    text: controller.codeStep ? qsTr("Verify") : qsTr("Sign in")
                    busy: controller.busy
                    onClicked: page.submit()
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("Forgot your password?")
                    color: Hud.muted
                    font.pixelSize: Hud.bodySmallSize
                }
                HudLink {
                    objectName: "resetLink"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: parent.width
                    Layout.topMargin: -10
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("Reset it on the website.")
                    font.pixelSize: Hud.bodySmallSize
                    font.weight: Font.DemiBold
                    onActivated: controller.openPasswordReset()
                }
            }
        }
    }
}
