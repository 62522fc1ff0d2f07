/*
 * Blends the HUD palette between dark and light. setDark takes the colours currently shown as the
 * start and restarts a 200 ms animation from 0 to 1. Each tick mixes every colour from that start
 * toward the target theme and signals views. Starting from what is shown, not from the old theme,
 * keeps a switch made mid-blend from jumping.
 */
#include "hud.h"

namespace {
// Blends each channel linearly, alpha included: t 0 gives a, t 1 gives b, and 0.5 the midpoint.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
} // namespace

Hud::Hud(QObject* parent) : QObject(parent), m_from(buildHudTheme(true)), m_shown(m_from)
{
    m_animation.setDuration(200);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { blend(value.toDouble()); });
}

void Hud::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    m_from = m_shown;
    // The brightness flag switches at once; the colours follow.
    m_shown.dark = dark;
    m_animation.stop();
    m_animation.start();
    Q_EMIT darkChanged();
}

void Hud::blend(double t)
{
    const HudTheme to = buildHudTheme(m_dark);
    auto& s = m_shown;
    s.accent = mix(m_from.accent, to.accent, t);
    s.onAccent = mix(m_from.onAccent, to.onAccent, t);
    s.secondary = mix(m_from.secondary, to.secondary, t);
    s.surface = mix(m_from.surface, to.surface, t);
    s.text = mix(m_from.text, to.text, t);
    s.muted = mix(m_from.muted, to.muted, t);
    s.containerHighest = mix(m_from.containerHighest, to.containerHighest, t);
    s.outline = mix(m_from.outline, to.outline, t);
    s.background = mix(m_from.background, to.background, t);
    s.bar = mix(m_from.bar, to.bar, t);
    s.drawer = mix(m_from.drawer, to.drawer, t);
    s.fieldFill = mix(m_from.fieldFill, to.fieldFill, t);
    s.chip = mix(m_from.chip, to.chip, t);
    s.snackbar = mix(m_from.snackbar, to.snackbar, t);
    // The outline opacity jumps straight to the target instead of blending.
    s.cardOutlineOpacity = to.cardOutlineOpacity;
    // At the end the whole target theme is copied, so every field not mixed above matches it too.
    if (t >= 1.0)
        s = to;
    Q_EMIT paletteChanged();
}
