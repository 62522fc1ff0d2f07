import QtQuick
import Lumbrel
import QtQuick.Controls
import QtQuick.Layouts

// The member's own name, bio and photo. Closes with true once saved.
Page {
    id: page
    objectName: "editProfileScreen"

    required property var profile

    title: qsTr("Edit profile")
    header: TitleBar {
        title: page.title
        showBack: true
        onBack: Root.navigator.pop()
    }
    background: HudBackdrop {}

    EditProfileController {
        id: controller
        service: Root.service
        session: Root.session
        navigator: Root.navigator
        onSaved: Root.navigator.pop(true)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: Math.max(height, panel.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: HudScrollBar {}

        HudPanel {
            id: panel
            width: Math.min(480, scroller.width - 32)
            x: (scroller.width - width) / 2
            y: 24

            ColumnLayout {
                width: parent.width
                spacing: 12

                Item {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 96
                    Layout.preferredHeight: 96
                    Avatar {
                        objectName: "editAvatar"
                        anchors.centerIn: parent
                        size: 96
                        imageUrl: controller.photoPreview.length > 0 ? controller.photoPreview : page.profile.avatar
                        name: page.profile.display
                    }
                }
                Label {
                    objectName: "photoName"
                    Layout.fillWidth: true
                    visible: controller.hasPhoto && controller.photoPreview.length === 0
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                    text: controller.photoName
                    color: Hud.muted
                }
                HudButton {
                    objectName: "changePhotoButton"
                    Layout.alignment: Qt.AlignHCenter
                    kind: "text"
                    glyph: "photo_camera"
                    text: qsTr("Change photo")
                    onClicked: controller.choosePhoto()
                }
                HudTextField {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    icon: "person"
                    maximumLength: 80
                    text: page.profile.display
                }
                Label {
                    Layout.alignment: Qt.AlignRight
                    Layout.topMargin: -8
                    text: nameField.length + "/80"
                    color: Hud.muted
                    font.pixelSize: Hud.bodySmallSize
                }
                HudTextArea {
                    id: bioField
                    objectName: "bioField"
                    Layout.fillWidth: true
                    label: qsTr("Bio")
                    icon: "notes"
                    minimumLines: 2
                    maximumLines: 5
                    maximumLength: 500
                    text: page.profile.bio
                }
                HudButton {
                    objectName: "saveButton"
                    Layout.fillWidth: true
                    text: qsTr("Save")
                    busy: controller.saving
                    onClicked: controller.save(nameField.text, bioField.text)
                }
            }
        }
    }
}
