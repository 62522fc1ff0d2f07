import QtQuick
import Lumbrel

// A member's profile (placeholder until the profile screen exists).
PlaceholderPage {
    required property string username
    required property bool asTab

    objectName: "profileScreen"
    heading: "@" + username
}
