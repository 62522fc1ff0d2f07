/*
 * Builds the HUD palettes and glowing panel decorations from small colour helpers, offers them to
 * QML through ThemeFunctions, and draws the page background. Setters and size, window or
 * pixel-ratio changes call repaint(), which marks HudBackground stale and starts painting the
 * current Look early. updatePaintNode later takes that picture as the glow texture and rebuilds
 * the grid from the same hudBackgroundLayout that placed the glows.
 */
#include "theme.h"

#include <QFontDatabase>
#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGSimpleTextureNode>
#include <QSGVertexColorMaterial>
#include <QtMath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {
// Scales each channel by 1 - amount and rounds, giving an opaque colour; with amount 0.45 a
// channel of 0xFF becomes lround(255 * 0.55) = lround(140.25) = 140.
QColor mixTowardsBlack(const QColor& c, double amount)
{
    auto channel = [amount](int v) { return int(std::lround(v * (1.0 - amount))); };
    return QColor(channel(c.red()), channel(c.green()), channel(c.blue()));
}
} // namespace

// Multiplies the colour's own alpha rather than replacing it, after clamping opacity to 0..1: a
// colour at alpha 0.5 with opacity 0.4 ends at 0.2.
QColor withOpacity(const QColor& color, double opacity)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return c;
}

// Blends each channel linearly and returns an opaque colour; the alpha of neither input is read.
// Red 255 at 0.10 over red 0 gives lround(25.5) = 26.
QColor composite(const QColor& color, double opacity, const QColor& over)
{
    auto blend = [opacity](int top, int bottom) { return int(std::lround(top * opacity + bottom * (1 - opacity))); };
    return QColor(blend(color.red(), over.red()), blend(color.green(), over.green()), blend(color.blue(), over.blue()));
}

// The secondary colour is the same in both palettes; the light accent is the dark palette's accent
// with every channel cut by 45%.
HudTheme buildHudTheme(bool dark)
{
    const QColor pink(0xFF, 0x3D, 0xCB);
    HudTheme t;
    t.dark = dark;
    t.secondary = QColor(0x9B, 0x6B, 0xFF);
    if (dark) {
        t.accent = pink;
        t.onAccent = QColor(0x04, 0x07, 0x0D);
        t.surface = QColor(0x0E, 0x14, 0x24);
        t.text = QColor(0xE7, 0xEC, 0xFA);
        t.muted = QColor(0x93, 0xA0, 0xBE);
        t.containerHighest = QColor(0x17, 0x20, 0x36);
        t.outline = QColor(0x26, 0x32, 0x4D);
        t.background = QColor(0x07, 0x0A, 0x12);
        t.bar = QColor(0x09, 0x0D, 0x18);
        t.drawer = QColor(0x0A, 0x0F, 0x1C);
        t.fieldFill = QColor(0x11, 0x1A, 0x2E);
        t.chip = QColor(0x11, 0x1A, 0x2E);
        t.snackbar = QColor(0x11, 0x1A, 0x2E);
        t.cardOutlineOpacity = 0.30;
    } else {
        t.accent = mixTowardsBlack(pink, 0.45);
        t.onAccent = Qt::white;
        t.surface = Qt::white;
        t.text = QColor(0x0B, 0x10, 0x20);
        t.muted = QColor(0x55, 0x60, 0x7A);
        t.containerHighest = QColor(0xE9, 0xED, 0xF7);
        t.outline = QColor(0xD5, 0xDB, 0xEA);
        t.background = QColor(0xF3, 0xF5, 0xFB);
        t.bar = Qt::white;
        t.drawer = Qt::white;
        t.fieldFill = QColor(0xF6, 0xF8, 0xFD);
        t.chip = QColor(0xF1, 0xF4, 0xFB);
        t.snackbar = QColor(0x1A, 0x22, 0x36);
        t.cardOutlineOpacity = 0.22;
    }
    return t;
}

void addIconFont()
{
    // Of fonts of one family and style, the toolkit draws with the one
    // registered last; the system's are registered when its font list is
    // first read, which would otherwise come after this one.
    QFontDatabase::families();
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
}

// Two shadows whose opacity and blur grow with strength while the negative spread stays fixed; at
// strength 0.6 they are 16.8% with blur 10.8 and 7.2% with blur 21.6.
QList<BoxShadow> neonGlow(const QColor& color, double strength)
{
    return {
        {withOpacity(color, 0.28 * strength), 18 * strength, -2},
        {withOpacity(color, 0.12 * strength), 36 * strength, -4},
    };
}

// Dark panels fade from the surface tinted 10% towards the accent to the surface at 92% opacity
// and glow with neonGlow; light panels use a 6% tint, an opaque end and one soft shadow with no
// spread.
PanelDecoration hudPanel(const HudTheme& theme, double glow)
{
    PanelDecoration d;
    d.radius = 16;
    if (theme.dark) {
        d.fillStart = composite(theme.accent, 0.10, theme.surface);
        d.fillEnd = withOpacity(theme.surface, 0.92);
        d.border = withOpacity(theme.accent, 0.38);
        d.shadows = neonGlow(theme.accent, glow);
    } else {
        d.fillStart = composite(theme.accent, 0.06, theme.surface);
        d.fillEnd = theme.surface;
        d.border = withOpacity(theme.accent, 0.30);
        d.shadows = {{withOpacity(theme.accent, 0.10), 14, 0}};
    }
    return d;
}

namespace {
QVariantList toVariantList(const QList<BoxShadow>& shadows)
{
    QVariantList list;
    for (const auto& s : shadows)
        list.append(QVariant::fromValue(s));
    return list;
}
} // namespace

QVariantList PanelDecoration::shadowList() const
{
    return toVariantList(shadows);
}

QVariantList ThemeFunctions::neonGlow(const QColor& color, double strength) const
{
    // The leading :: reaches the free function; unqualified, the name would resolve to this member
    // itself.
    return toVariantList(::neonGlow(color, strength));
}

// For a 1000 by 600 area: glow radii 550 and 495, centres (80, 12) and (950, 552), and ceil(27.8)
// = 28 vertical and ceil(16.7) = 17 horizontal lines; a side of zero or less gives no lines.
HudBackgroundLayout hudBackgroundLayout(double w, double h)
{
    HudBackgroundLayout l;
    l.glow1Radius = 0.55 * std::max(w, h);
    l.glow1Centre = QPointF(0.08 * w, 0.02 * h);
    l.glow2Radius = 0.9 * l.glow1Radius;
    l.glow2Centre = QPointF(0.95 * w, 0.92 * h);
    l.verticalLines = w > 0 ? int(std::ceil(w / l.gridStep)) : 0;
    l.horizontalLines = h > 0 ? int(std::ceil(h / l.gridStep)) : 0;
    return l;
}

HudBackground::HudBackground(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

std::optional<HudBackground::Look> HudBackground::currentLook() const
{
    // The pixel ratio comes from the window, so an unplaced or empty item has no look and shows
    // nothing.
    if (width() <= 0 || height() <= 0 || !window())
        return std::nullopt;
    return Look{size(), window()->effectiveDevicePixelRatio(), m_colorA, m_colorB, m_background, m_dark};
}

void HudBackground::repaint()
{
    // update() is asked even without a look so that updatePaintNode can drop the node; the
    // painting starts here, ahead of the frame that needs it.
    m_stale = true;
    update();
    if (const auto look = currentLook())
        m_painting.start(*look);
}

void HudBackground::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        repaint();
}

void HudBackground::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if ((change == ItemSceneChange && data.window) || change == ItemDevicePixelRatioHasChanged)
        repaint();
}

namespace {

// The gradient and the glows are smooth: painted at a quarter of the size
// and stretched, they look the same from a sixteenth of the texture, which
// is made and uploaded before the first frame.
constexpr int glowsScaleDown = 4;

// The background's picture of the gradient and glows, under its grid lines.
class BackgroundNode : public QSGNode {
public:
    // The glow texture is appended first, so the grid, the later child, draws over it; the node
    // owns the texture and filters it linearly since it is stretched from a quarter of the size.
    BackgroundNode()
    {
        m_glows->setOwnsTexture(true);
        m_glows->setFiltering(QSGTexture::Linear);
        appendChildNode(m_glows);
        // Coloured vertices rather than one flat colour: the rectangles of the
        // page draw with the same material, so the first frame has one shader
        // less to prepare.
        auto* lines = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        lines->setDrawingMode(QSGGeometry::DrawTriangles);
        m_grid->setGeometry(lines);
        m_grid->setMaterial(new QSGVertexColorMaterial);
        m_grid->setFlags(OwnsGeometry | OwnsMaterial);
        appendChildNode(m_grid);
    }

    void setGlows(QSGTexture* picture) { m_glows->setTexture(picture); }
    void setRect(const QRectF& rect) { m_glows->setRect(rect); }

    void setGrid(const QSizeF& size, const QColor& colour)
    {
        // Each line is a strip one pixel wide, as a pen of width one draws it.
        const auto layout = hudBackgroundLayout(size.width(), size.height());
        QSGGeometry* lines = m_grid->geometry();
        // Six vertices per line, two triangles per strip: 28 vertical and 17 horizontal lines take
        // 270 vertices.
        lines->allocate(6 * (layout.verticalLines + layout.horizontalLines));
        auto* vertex = lines->vertexDataAsColoredPoint2D();
        // The material takes premultiplied colours.
        const QColor c = colour.toRgb();
        // White at opacity 0.035 gives r = g = b = a = qRound(0.035 * 255) = 9.
        const auto channel = [&c](double value) { return uchar(qRound(value * c.alphaF() * 255)); };
        const uchar r = channel(c.redF()), g = channel(c.greenF()), b = channel(c.blueF()), a = channel(1);
        const auto strip = [&](const QRectF& rect) {
            const QPointF corners[] = {rect.topLeft(), rect.topRight(), rect.bottomLeft(),
                                       rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
            for (const QPointF& corner : corners)
                (vertex++)->set(float(corner.x()), float(corner.y()), r, g, b, a);
        };
        for (int i = 0; i < layout.verticalLines; ++i)
            strip(QRectF(i * layout.gridStep, 0, 1, size.height()));
        for (int i = 0; i < layout.horizontalLines; ++i)
            strip(QRectF(0, i * layout.gridStep, size.width(), 1));
        m_grid->markDirty(DirtyGeometry);
    }

private:
    QSGSimpleTextureNode* const m_glows = new QSGSimpleTextureNode;
    QSGGeometryNode* const m_grid = new QSGGeometryNode;
};

} // namespace

QSGNode* HudBackground::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<BackgroundNode*>(old);
    const auto look = currentLook();
    // With no look the old node is deleted and nullptr returned, which removes the item's content
    // until a look returns.
    if (!look) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new BackgroundNode;
        // A fresh node has no texture yet, so it must be filled whatever m_stale said before.
        m_stale = true;
    }
    if (m_stale) {
        // Scrolling content above never comes here: only a new size or palette.
        m_stale = false;
        // take() waits for the painting started for this look, or paints now if the look has moved
        // on since.
        const QImage picture = m_painting.take(*look);
        node->setGlows(window()->createTextureFromImage(picture));
        node->setGrid(look->size, look->dark ? withOpacity(Qt::white, 0.035) : withOpacity(look->colorA, 0.05));
        // Queued so that paintCount changes and painted() fires later on the item's own thread,
        // not during this call.
        QMetaObject::invokeMethod(
            this,
            [this] {
                ++m_paintCount;
                Q_EMIT painted();
            },
            Qt::QueuedConnection);
    }
    node->setRect(boundingRect());
    return node;
}

QImage HudBackground::paint(const Look& look)
{
    const double w = look.size.width(), h = look.size.height();
    // The picture is a quarter of the device pixels, at least one each way: 1000 by 600 at ratio 2
    // gives 500 by 300.
    const QSize pixels(std::max(1, qCeil(w * look.devicePixelRatio / glowsScaleDown)),
                       std::max(1, qCeil(h * look.devicePixelRatio / glowsScaleDown)));
    QImage picture(pixels, QImage::Format_RGB32);
    QPainter painter(&picture);
    QPainter* p = &painter;
    p->scale(pixels.width() / w, pixels.height() / h);
    const auto layout = hudBackgroundLayout(w, h);
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, look.background);
    fill.setColorAt(1, composite(look.colorA, look.dark ? 0.05 : 0.04, look.background));
    p->fillRect(QRectF(0, 0, w, h), fill);

    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    // Each glow fades radially from the colour at the given opacity to transparent at the radius,
    // and the ellipse bounds it.
    auto glow = [p](QPointF centre, double radius, const QColor& color, double opacity) {
        QRadialGradient g(centre, radius);
        g.setColorAt(0, withOpacity(color, opacity));
        g.setColorAt(1, withOpacity(color, 0));
        p->setBrush(g);
        p->drawEllipse(centre, radius, radius);
    };
    glow(layout.glow1Centre, layout.glow1Radius, look.colorA, look.dark ? 0.16 : 0.07);
    glow(layout.glow2Centre, layout.glow2Radius, look.colorB, look.dark ? 0.12 : 0.05);
    return picture;
}

// An equal value is ignored; any other emits the shared paletteChanged() and repaints.
#define HUD_SETTER(name, member, type)                                                                            \
    void HudBackground::name(type value)                                                                          \
    {                                                                                                             \
        if (member == value)                                                                                      \
            return;                                                                                               \
        member = value;                                                                                           \
        Q_EMIT paletteChanged();                                                                                  \
        repaint();                                                                                                \
    }
HUD_SETTER(setColorA, m_colorA, const QColor&)
HUD_SETTER(setColorB, m_colorB, const QColor&)
HUD_SETTER(setBackground, m_background, const QColor&)
HUD_SETTER(setDark, m_dark, bool)
#undef HUD_SETTER
