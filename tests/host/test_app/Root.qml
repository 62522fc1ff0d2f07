import QtQuick

Rectangle {
    color: "#1d2a3a"
    Text {
        anchors.centerIn: parent
        text: "test application"
        color: "white"
    }
}
