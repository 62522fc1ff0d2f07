import QtQuick
import Lumbrel
import QtQuick.Controls

// A page whose screen is not built yet: its title and a way back.
Page {
    id: page

    property string heading
    property string note

    title: heading
    header: TitleBar {
        title: page.title
        showBack: true
        onBack: Root.navigator.pop()
    }
    background: HudBackdrop {}

    EmptyState {
        anchors.centerIn: parent
        width: parent.width
        icon: "construction"
        text: page.note
    }
}
