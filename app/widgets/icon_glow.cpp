/*
 * Renders a blurred, tinted Material Icons glyph into one texture for the scene graph. Setters
 * change m_look and call repaint. Once the item has a window, repaint schedules an update and
 * starts painting that look, with the window's pixel ratio, in the background. updatePaintNode
 * takes the picture for the current look and puts it into a single texture node centred on the
 * item. m_painted records what the node shows, so an unchanged look is not painted again. paint
 * draws the glyph's coverage, blurs it with two separable Gaussian passes and tints it.
 */
#include "icon_glow.h"

#include "theme.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pass of a separable Gaussian blur over a square of coverage values,
// along rows (`step` 1) or columns (`step` side).
std::vector<float> blurPass(const std::vector<float>& in, int side, int step, const std::vector<float>& kernel)
{
    // The kernel holds the centre weight plus one side, so reach is its size minus one.
    const int reach = int(kernel.size()) - 1;
    // Rows start side apart and walk by 1; columns start 1 apart and walk by side.
    const int across = step == 1 ? side : 1;
    std::vector<float> out(in.size(), 0.f);
    for (int line = 0; line < side; ++line) {
        const int start = line * across;
        for (int i = 0; i < side; ++i) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int j = i + k;
                // Samples outside the square count as zero, so the edges fade out instead of
                // wrapping around.
                if (j >= 0 && j < side)
                    sum += kernel[std::abs(k)] * in[start + j * step];
            }
            out[start + i * step] = sum;
        }
    }
    return out;
}

} // namespace

IconGlow::IconGlow(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

template <class T>
void IconGlow::change(T& field, const T& value)
{
    // An equal value returns early, so setting the same value again neither repaints nor signals.
    if (field == value)
        return;
    field = value;
    repaint();
    Q_EMIT lookChanged();
}

std::optional<IconGlow::Look> IconGlow::currentLook() const
{
    if (!window())
        return std::nullopt;
    Look look = m_look;
    look.devicePixelRatio = window()->effectiveDevicePixelRatio();
    return look;
}

void IconGlow::repaint()
{
    update();
    // Painting starts only once the item has a window and its look differs from what the node
    // shows.
    if (const auto look = currentLook(); look && !(*look == m_painted))
        m_painting.start(*look);
}

void IconGlow::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    // Entering a window or a change of pixel ratio changes the look's ratio, so the glow may need
    // painting again.
    if ((change == ItemSceneChange && data.window) || change == ItemDevicePixelRatioHasChanged)
        repaint();
}

void IconGlow::setName(const QString& name) { change(m_look.name, name); }
void IconGlow::setGlyphSize(qreal size) { change(m_look.glyphSize, size); }
void IconGlow::setColor(const QColor& color) { change(m_look.color, color); }
void IconGlow::setBlur(qreal blur) { change(m_look.blur, blur); }

QImage IconGlow::paint(const Look& look)
{
    // The deviation scales with the pixel ratio, so the glow keeps its logical size. If the
    // deviation comes to 3, reach is 9; a 24 glyph at ratio 1.5 is 36 pixels, which makes side 54.
    const double deviation = blurDeviation(look.blur) * look.devicePixelRatio;
    const int reach = int(std::ceil(3 * deviation));
    const int glyph = int(std::ceil(look.glyphSize * look.devicePixelRatio));
    const int side = glyph + 2 * reach;
    // An empty name, a zero size or a transparent colour gives a null picture, which
    // updatePaintNode turns into no node.
    if (glyph <= 0 || look.name.isEmpty() || look.color.alpha() == 0)
        return {};

    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        QFont font(QStringLiteral("Material Icons"));
        font.setPixelSize(glyph);
        painter.setFont(font);
        // Only the glyph's alpha is used below; the colour is applied after the blur.
        painter.setPen(Qt::black);
        painter.drawText(QRectF(reach, reach, glyph, glyph), Qt::AlignCenter, look.name);
    }
    std::vector<float> coverage(size_t(side) * side);
    for (int y = 0; y < side; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < side; ++x)
            coverage[size_t(y) * side + x] = qAlpha(line[x]) / 255.f;
    }
    if (reach > 0) {
        std::vector<float> kernel(reach + 1);
        float total = 0;
        for (int i = 0; i <= reach; ++i) {
            // The weights follow exp(-i²/2σ²). The total counts each side weight twice, so all
            // 2·reach+1 taps sum to 1 after dividing.
            kernel[i] = float(std::exp(-(i * i) / (2 * deviation * deviation)));
            total += i == 0 ? kernel[i] : 2 * kernel[i];
        }
        for (float& weight : kernel)
            weight /= total;
        coverage = blurPass(blurPass(coverage, side, 1, kernel), side, side, kernel);
    }

    QImage glow(side, side, QImage::Format_RGBA8888_Premultiplied);
    const QColor tint = look.color.toRgb();
    for (int y = 0; y < side; ++y) {
        uchar* pixel = glow.scanLine(y);
        for (int x = 0; x < side; ++x, pixel += 4) {
            // Scales the clamped coverage by the colour's own alpha and premultiplies. For
            // example, coverage 0.5 with alpha 0.8 gives alpha 0.4, and a full red channel becomes
            // 102.
            const float alpha = std::clamp(coverage[size_t(y) * side + x], 0.f, 1.f) * float(tint.alphaF());
            pixel[0] = uchar(std::lround(tint.redF() * alpha * 255));
            pixel[1] = uchar(std::lround(tint.greenF() * alpha * 255));
            pixel[2] = uchar(std::lround(tint.blueF() * alpha * 255));
            pixel[3] = uchar(std::lround(alpha * 255));
        }
    }
    // Carrying the ratio lets updatePaintNode divide the texture size back to logical units.
    glow.setDevicePixelRatio(look.devicePixelRatio);
    return glow;
}

QSGNode* IconGlow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    const Look look = *currentLook();
    if (!(look == m_painted)) {
        m_painted = look;
        const QImage picture = m_painting.take(look);
        // With nothing to show, the old node goes away with its owned texture, and the item draws
        // nothing.
        if (picture.isNull()) {
            delete node;
            return nullptr;
        }
        if (!node) {
            node = new QSGSimpleTextureNode;
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Linear);
        }
        node->setTexture(window()->createTextureFromImage(picture));
    }
    if (node) {
        // The rect is recomputed on every update because the item's size can change while the
        // texture stays. A 54-pixel texture at ratio 1.5 is 36 logical units; centred in a 24-wide
        // item, it starts at -6, reaching past the item's box.
        const QSizeF size = node->texture()->textureSize() / look.devicePixelRatio;
        node->setRect(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
    return node;
}
