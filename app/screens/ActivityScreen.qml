import QtQuick
import Lumbrel

// Activity (placeholder until its screen exists).
PlaceholderPage {
    objectName: "activityScreen"
    heading: qsTr("Activity")
}
