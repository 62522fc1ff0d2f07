#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWindow>
#include <optional>

// Brings the window back as the member left it: its size, its place when that
// is still on a screen, and maximised. Read when the window is first shown
// (before it reaches the screen), written when it closes.
class WindowStateKeeper : public QObject {
public:
    WindowStateKeeper(QWindow* window, QString storePath);

    // Where a saved frame goes among today's screens (available areas): kept
    // when enough of it shows to grab and move, shrunk to fit the screen it
    // is on; none when it is off every screen.
    static std::optional<QRect> placeOnScreens(const QRect& saved, const QList<QRect>& screens);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void save();
    void rememberNormalGeometry();

    QPointer<QWindow> m_window;
    QString m_storePath;
    QRect m_normal; // frame position and content size outside maximised or full screen
    bool m_restored = false;
};
