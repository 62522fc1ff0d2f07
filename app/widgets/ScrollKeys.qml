import QtQuick

// Page Up/Down, Home/End and the Up/Down arrows scroll a list while it is on
// screen. A text field with the keyboard focus keeps all of them.
Item {
    id: keys

    required property ListView view
    // One arrow press; a page press keeps this much of the last page in view.
    property real step: 48

    // The member moved the list from the keyboard.
    signal scrolled()

    readonly property bool typing: Window.activeFocusItem instanceof TextInput
                                   || Window.activeFocusItem instanceof TextEdit
    readonly property bool active: view.visible && !typing

    // Rows built on the way to the end may still grow as they are laid out:
    // the end stays in view until the member moves or the rows change.
    property bool holdingEnd: false
    Connections {
        target: keys.view
        enabled: keys.holdingEnd
        function onContentHeightChanged() { keys.view.positionViewAtEnd() }
        function onMovementStarted() { keys.holdingEnd = false }
        function onCountChanged() { keys.holdingEnd = false }
    }

    function scrollBy(dy) {
        holdingEnd = false
        const top = view.originY - view.topMargin
        const bottom = Math.max(top, view.originY + view.contentHeight + view.bottomMargin - view.height)
        view.contentY = Math.max(top, Math.min(bottom, view.contentY + dy))
        scrolled()
    }

    Shortcut {
        sequence: "Up"
        enabled: keys.active
        onActivated: keys.scrollBy(-keys.step)
    }
    Shortcut {
        sequence: "Down"
        enabled: keys.active
        onActivated: keys.scrollBy(keys.step)
    }
    Shortcut {
        sequence: "PgUp"
        enabled: keys.active
        onActivated: keys.scrollBy(-Math.max(keys.step, keys.view.height - keys.step))
    }
    Shortcut {
        sequence: "PgDown"
        enabled: keys.active
        onActivated: keys.scrollBy(Math.max(keys.step, keys.view.height - keys.step))
    }
    Shortcut {
        sequence: "Home"
        enabled: keys.active
        onActivated: {
            keys.holdingEnd = false
            keys.view.positionViewAtBeginning()
            keys.scrolled()
        }
    }
    Shortcut {
        sequence: "End"
        enabled: keys.active
        onActivated: {
            keys.holdingEnd = true
            keys.view.positionViewAtEnd()
            keys.scrolled()
        }
    }
}
