/*
 * A QML singleton holding the theme for views. It exposes the dark flag, fourteen animated colours
 * read from m_shown, four fixed colours, and fixed sizes and column width. All animated colours
 * share one paletteChanged signal, so every binding to any of them is evaluated again on each
 * animation tick. darkChanged fires once per switch, while the colours are still blending.
 */
#pragma once

#include "theme.h"

#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

// The current HUD palette for views. `dark` is the member's theme choice for
// this run (every start begins dark); a change blends every colour over 200 ms.
class Hud : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY paletteChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY paletteChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY paletteChanged)
    Q_PROPERTY(QColor text READ text NOTIFY paletteChanged)
    Q_PROPERTY(QColor muted READ muted NOTIFY paletteChanged)
    Q_PROPERTY(QColor containerHighest READ containerHighest NOTIFY paletteChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY paletteChanged)
    Q_PROPERTY(QColor background READ background NOTIFY paletteChanged)
    Q_PROPERTY(QColor bar READ bar NOTIFY paletteChanged)
    Q_PROPERTY(QColor drawer READ drawer NOTIFY paletteChanged)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor chip READ chip NOTIFY paletteChanged)
    Q_PROPERTY(QColor snackbar READ snackbar NOTIFY paletteChanged)
    Q_PROPERTY(QColor pink READ pink CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor dangerFill READ dangerFill CONSTANT)
    Q_PROPERTY(QColor onDanger READ onDanger CONSTANT)
    Q_PROPERTY(int titleLargeSize MEMBER titleLargeSize CONSTANT)
    Q_PROPERTY(int titleMediumSize MEMBER titleMediumSize CONSTANT)
    Q_PROPERTY(int bodyMediumSize MEMBER bodyMediumSize CONSTANT)
    Q_PROPERTY(int columnWidth MEMBER columnWidth CONSTANT)
    Q_PROPERTY(int bodySmallSize MEMBER bodySmallSize CONSTANT)
    Q_PROPERTY(int titleSmallSize MEMBER titleSmallSize CONSTANT)
    Q_PROPERTY(int headlineSmallSize MEMBER headlineSmallSize CONSTANT)

public:
    explicit Hud(QObject* parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    // Goes through setDark, so a toggle animates like any other switch.
    Q_INVOKABLE void toggle() { setDark(!m_dark); }

    QColor accent() const { return m_shown.accent; }
    QColor onAccent() const { return m_shown.onAccent; }
    QColor secondary() const { return m_shown.secondary; }
    QColor surface() const { return m_shown.surface; }
    QColor text() const { return m_shown.text; }
    QColor muted() const { return m_shown.muted; }
    QColor containerHighest() const { return m_shown.containerHighest; }
    QColor outline() const { return m_shown.outline; }
    QColor background() const { return m_shown.background; }
    QColor bar() const { return m_shown.bar; }
    QColor drawer() const { return m_shown.drawer; }
    QColor fieldFill() const { return m_shown.fieldFill; }
    QColor chip() const { return m_shown.chip; }
    QColor snackbar() const { return m_shown.snackbar; }
    QColor pink() const { return QColor(0xFF, 0x3D, 0xCB); }
    QColor danger() const { return QColor(0xFF, 0x4D, 0x6D); }
    // The background of a button whose action cannot be taken back (red 700), and its text.
    QColor dangerFill() const { return QColor(0xD3, 0x2F, 0x2F); }
    QColor onDanger() const { return Qt::white; }

    // Lets views derive a translucent variant of any colour through the theme's withOpacity
    // helper.
    Q_INVOKABLE QColor alpha(const QColor& color, double opacity) const { return withOpacity(color, opacity); }

    const int titleLargeSize = 22;
    const int titleMediumSize = 16;
    const int bodyMediumSize = 14;
    const int bodySmallSize = 12;
    const int titleSmallSize = 14;
    const int headlineSmallSize = 24;
    // The widest the column of posts gets; post pictures are decoded for it.
    const int columnWidth = 620;

Q_SIGNALS:
    void darkChanged();
    void paletteChanged();

private:
    // Sets m_shown for an animation progress from 0 to 1 and emits paletteChanged.
    void blend(double progress);

    // Starts dark, matching the dark theme the constructor builds for both palettes.
    bool m_dark = true;
    // The colours shown when the last switch began; the starting point of every blend.
    HudTheme m_from;
    // What the getters return; it moves from m_from toward the theme for m_dark as the animation
    // runs.
    HudTheme m_shown;
    QVariantAnimation m_animation;
};
