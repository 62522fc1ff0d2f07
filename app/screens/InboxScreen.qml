import QtQuick
import Lumbrel

// Messages (placeholder until its screen exists).
PlaceholderPage {
    objectName: "inboxScreen"
    heading: qsTr("Messages")
}
