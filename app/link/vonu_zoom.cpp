/*
 * Implements the magnification controller: view-size changes, zoomAt and panBy all go through
 * place, which clamps the offset so the scaled content covers the view, builds a
 * translate-then-scale matrix and passes it to setTransformation. That method publishes the matrix
 * and, when it moved by more than a hundredth, the scale. The scale is read back from the matrix
 * itself, so a transformation written from QML counts as it stands.
 */
#include "vonu_zoom.h"

#include <QVector3D>
#include <algorithm>
#include <cmath>

namespace {

// The longest of the first three column vectors: for a uniform scale s each column is s long, so
// this gives s.
qreal largestAxisScale(const QMatrix4x4& m)
{
    return std::max({m.column(0).toVector3D().length(), m.column(1).toVector3D().length(),
                     m.column(2).toVector3D().length()});
}

} // namespace

void VonuZoomController::setViewWidth(qreal width)
{
    if (qFuzzyCompare(width, m_viewWidth))
        return;
    m_viewWidth = width;
    Q_EMIT viewChanged();
    // Places again at the current scale and offset so the offset is clamped to the new size.
    place(largestAxisScale(m_transformation), m_transformation(0, 3), m_transformation(1, 3));
}

void VonuZoomController::setViewHeight(qreal height)
{
    if (qFuzzyCompare(height, m_viewHeight))
        return;
    m_viewHeight = height;
    Q_EMIT viewChanged();
    place(largestAxisScale(m_transformation), m_transformation(0, 3), m_transformation(1, 3));
}

void VonuZoomController::setMaximumScale(qreal scale)
{
    // Scales below 1 are refused; the current transformation is left as it is.
    if (qFuzzyCompare(scale, m_maximumScale) || scale < 1)
        return;
    m_maximumScale = scale;
    Q_EMIT viewChanged();
}

void VonuZoomController::setTransformation(const QMatrix4x4& transformation)
{
    if (transformation != m_transformation) {
        m_transformation = transformation;
        Q_EMIT transformationChanged();
    }
    const qreal scale = largestAxisScale(m_transformation);
    // Float drift of a hundredth or less leaves the scale and its signal alone.
    if (std::abs(scale - m_scale) > 0.01) {
        m_scale = scale;
        Q_EMIT scaleChanged();
    }
}

QString VonuZoomController::chipText() const
{
    // For example, m_scale 1.5 reads "150%  →  100%".
    return QString::number(std::lround(m_scale * 100)) + QStringLiteral(u"%  \u2192  100%");
}

void VonuZoomController::zoomAt(qreal factor, qreal x, qreal y)
{
    // The negated test also rejects NaN, which fails every comparison.
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    const qreal current = largestAxisScale(m_transformation);
    const qreal scale = std::clamp(current * factor, qreal(1), m_maximumScale);
    // Example: current 1, factor 2, x 100, offset 0 gives applied 2 and offset 100 − 100·2 = −100,
    // and −100 + 2·100 = 100 keeps the point put.
    const qreal applied = scale / current;
    // The point under the cursor or the fingers stays where it is.
    place(scale, x - (x - m_transformation(0, 3)) * applied, y - (y - m_transformation(1, 3)) * applied);
}

void VonuZoomController::panBy(qreal dx, qreal dy)
{
    if (!zoomed())
        return;
    place(largestAxisScale(m_transformation), m_transformation(0, 3) + dx, m_transformation(1, 3) + dy);
}

void VonuZoomController::reset()
{
    setTransformation(QMatrix4x4());
}

// Example: width 800 at scale 2 allows an x offset from −800 to 0; at scale 1 only 0.
void VonuZoomController::place(qreal scale, qreal dx, qreal dy)
{
    // The magnified content always covers the whole view.
    const qreal x = std::clamp(dx, std::min(qreal(0), m_viewWidth - m_viewWidth * scale), qreal(0));
    const qreal y = std::clamp(dy, std::min(qreal(0), m_viewHeight - m_viewHeight * scale), qreal(0));
    QMatrix4x4 transformation;
    // Translate then scale, so a point p lands at scale·p + (x, y).
    transformation.translate(float(x), float(y));
    transformation.scale(float(scale), float(scale));
    setTransformation(transformation);
}
