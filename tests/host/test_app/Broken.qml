import QtQuick

NoSuchItem {
}
