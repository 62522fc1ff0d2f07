import QtQuick
import Lumbrel
import QtQuick.Controls

// A member's profile: the header card and their posts as a grid. Opened for
// anyone with an app bar of its name, or as the You tab without one.
Page {
    id: page

    required property string username
    required property bool asTab

    objectName: asTab ? "ownProfile" : "profileScreen"
    title: profileController.hasProfile ? profileController.profile.display : username

    function reload() {
        profileController.reload()
    }

    header: TitleBar {
        visible: !page.asTab
        height: visible ? implicitHeight : 0
        title: page.title
        showBack: true
        onBack: Root.navigator.pop()
    }
    background: HudBackdrop {
        visible: !page.asTab
    }

    ProfileScreenController {
        id: profileController
        service: Root.service
        session: Root.session
        navigator: Root.navigator
        username: page.username
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !profileController.hasProfile && profileController.loading
        running: visible
    }

    Column {
        objectName: "profileError"
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        spacing: 8
        visible: !profileController.hasProfile && !profileController.loading
        EmptyState {
            width: parent.width
            icon: "wifi_off"
            text: qsTr(profileController.error)
        }
        HudButton {
            objectName: "tryAgainButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Try again")
            onClicked: profileController.reload()
        }
    }

    PostGrid {
        id: grid
        anchors.fill: parent
        visible: profileController.hasProfile
        model: profileController.posts
        loading: profileController.loading
        onTapped: index => profileController.open(index)
        onRefreshRequested: profileController.reload()

        header: ProfileHeader {
            width: grid.width
            controller: profileController
            asTab: page.asTab
            postCount: grid.count
        }
        footer: Item {
            width: grid.width
            height: profileController.hasMore ? 72 : 60
            BusyIndicator {
                anchors.centerIn: parent
                visible: profileController.hasMore && profileController.loading
                running: visible
            }
            HudButton {
                objectName: "loadMoreButton"
                anchors.centerIn: parent
                visible: profileController.hasMore && !profileController.loading
                kind: "outlined"
                text: qsTr("Load more")
                onClicked: profileController.loadMore()
            }
        }
    }
}
