/*
 * Saves and restores a window's geometry in a key-value store, under the key "window". An event
 * filter on the window restores at the first Show. It tracks the normal frame, meaning not
 * maximised, full screen or minimised, on each move, resize and state change. At Close it writes
 * that frame with a maximised flag. Restoring passes the saved frame through placeOnScreens so it
 * lands on a present screen. Store errors are swallowed both when reading and when writing.
 */
#include "window_state.h"

#include "store/key_value_store.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QScreen>

namespace {

const QString windowKey = QStringLiteral("window");
// So much of a window must show on a screen for the member to grab it.
constexpr int grabbableWidth = 120;
constexpr int grabbableHeight = 40;
// Frames under 200 on either side are ignored. This covers a record with missing fields, which
// read as 0.
constexpr int smallestSide = 200;

bool isNormal(const QWindow& window)
{
    // While any of these states is set, the remembered frame stays the last normal one.
    return !(window.windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

} // namespace

WindowStateKeeper::WindowStateKeeper(QWindow* window, QString storePath)
    : QObject(window), m_window(window), m_storePath(std::move(storePath))
{
    // As a child of the window, the keeper is destroyed with it.
    window->installEventFilter(this);
}

std::optional<QRect> WindowStateKeeper::placeOnScreens(const QRect& saved, const QList<QRect>& screens)
{
    if (saved.width() < smallestSide || saved.height() < smallestSide)
        return std::nullopt;
    for (const QRect& screen : screens) {
        // Only a strip as tall as grabbableHeight, across the saved width, must show. A 1000-wide
        // frame at x -900 on a screen starting at 0 shows 100, under 120, so that screen is
        // skipped.
        const QRect shown = screen.intersected(QRect(saved.topLeft(), QSize(saved.width(), grabbableHeight)));
        if (shown.width() < grabbableWidth || shown.height() < grabbableHeight)
            continue;
        // On a screen spanning 0..1919 by 0..1079, a saved 800×600 frame at (1800, 100) has its
        // right edge moved from 2599 to 1919, so its left becomes 1120.
        QRect placed(saved.topLeft(), saved.size().boundedTo(screen.size()));
        // Shrunk to the screen, it may still hang over an edge: slide it in.
        placed.moveRight(std::min(placed.right(), screen.right()));
        placed.moveBottom(std::min(placed.bottom(), screen.bottom()));
        // Left and top are clamped last, so the top-left corner wins when both edges overhang.
        placed.moveLeft(std::max(placed.left(), screen.left()));
        placed.moveTop(std::max(placed.top(), screen.top()));
        return placed;
    }
    return std::nullopt;
}

bool WindowStateKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // Sent before the window reaches the screen, so it appears in place.
            if (!m_restored)
                restore();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (m_restored && isNormal(*m_window))
                rememberNormalGeometry();
            break;
        case QEvent::Close:
            save();
            break;
        default:
            break;
        }
    }
    // The event is never consumed; the window still handles it.
    return QObject::eventFilter(watched, event);
}

void WindowStateKeeper::rememberNormalGeometry()
{
    m_normal = QRect(m_window->framePosition(), m_window->size());
}

void WindowStateKeeper::restore()
{
    // Set first, so the moves and resizes made below are tracked. m_normal starts as the current
    // frame, so a missing record still saves something at close.
    m_restored = true;
    rememberNormalGeometry();
    std::optional<QJsonValue> stored;
    try {
        stored = KeyValueStore(m_storePath).value(windowKey);
    } catch (const StoreError&) {
    }
    if (!stored || !stored->isObject())
        return;
    const QJsonObject saved = stored->toObject();
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    // Missing keys read as 0, which smallestSide then rejects.
    const QRect frame(saved.value("x").toInt(), saved.value("y").toInt(), saved.value("width").toInt(),
                      saved.value("height").toInt());
    if (const auto placed = placeOnScreens(frame, screens)) {
        m_window->setFramePosition(placed->topLeft());
        m_window->resize(placed->size());
        m_normal = *placed;
    }
    // Maximised only after the normal frame is set, so the window keeps that frame to return to.
    if (saved.value("maximized").toBool())
        m_window->setWindowStates(Qt::WindowMaximized);
}

void WindowStateKeeper::save()
{
    // Nothing is written before the first restore, so a window closed without being shown leaves
    // the stored record alone.
    if (!m_restored)
        return;
    // While maximised, the last normal frame is written, not the maximised one.
    if (isNormal(*m_window))
        rememberNormalGeometry();
    try {
        KeyValueStore(m_storePath)
            .setValue(windowKey, QJsonObject{{"x", m_normal.x()},
                                             {"y", m_normal.y()},
                                             {"width", m_normal.width()},
                                             {"height", m_normal.height()},
                                             {"maximized", bool(m_window->windowStates() & Qt::WindowMaximized)}});
    } catch (const StoreError&) {
        // The next start opens where the first one does; nothing to tell.
    }
}
