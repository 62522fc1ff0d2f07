#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QVariantList>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include "utils/background_painting.h"

#include <QtQml/qqmlregistration.h>
#include <optional>

// One palette of the HUD look.
struct HudTheme {
    Q_GADGET
    Q_PROPERTY(bool dark MEMBER dark)
    Q_PROPERTY(QColor accent MEMBER accent)
    Q_PROPERTY(QColor onAccent MEMBER onAccent)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor text MEMBER text)
    Q_PROPERTY(QColor muted MEMBER muted)
    Q_PROPERTY(QColor containerHighest MEMBER containerHighest)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor bar MEMBER bar)
    Q_PROPERTY(QColor drawer MEMBER drawer)
    Q_PROPERTY(QColor fieldFill MEMBER fieldFill)
    Q_PROPERTY(QColor chip MEMBER chip)
    Q_PROPERTY(QColor snackbar MEMBER snackbar)
    Q_PROPERTY(double cardOutlineOpacity MEMBER cardOutlineOpacity)
    QML_VALUE_TYPE(hudTheme)

public:
    bool dark = true;
    QColor accent, onAccent, secondary, surface, text, muted, containerHighest, outline, background, bar,
        drawer, fieldFill, chip, snackbar;
    double cardOutlineOpacity = 0.30;
};

HudTheme buildHudTheme(bool dark);

// Adds the app's own icon font. A system may have fonts of the same family
// (another version, or the same one packed as WOFF2, which every drawing
// thread unpacks again); the app's is the one drawn.
void addIconFont();

// The Gaussian deviation, in pixels, of a shadow or glow with this blur radius.
constexpr double blurDeviation(double blur)
{
    return blur > 0 ? blur * 0.57735 + 0.5 : 0;
}

struct BoxShadow {
    Q_GADGET
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(double blur MEMBER blur)
    Q_PROPERTY(double spread MEMBER spread)
    QML_VALUE_TYPE(boxShadow)

public:
    QColor color;
    double blur = 0;
    double spread = 0;
};

QList<BoxShadow> neonGlow(const QColor& color, double strength = 1.0);

// The decoration of a glowing panel.
struct PanelDecoration {
    Q_GADGET
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(QColor fillStart MEMBER fillStart)
    Q_PROPERTY(QColor fillEnd MEMBER fillEnd)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(QVariantList shadowList READ shadowList)
    QML_VALUE_TYPE(panelDecoration)

public:
    double radius = 16;
    QColor fillStart, fillEnd, border;
    QList<BoxShadow> shadows;
    QVariantList shadowList() const;
};

PanelDecoration hudPanel(const HudTheme& theme, double glow = 0.6);

// `over` with `color` at `opacity` painted on top.
QColor composite(const QColor& color, double opacity, const QColor& over);
QColor withOpacity(const QColor& color, double opacity);

// What the background painter draws for an area.
struct HudBackgroundLayout {
    QPointF glow1Centre;
    double glow1Radius = 0;
    QPointF glow2Centre;
    double glow2Radius = 0;
    // Lines from the top left corner, one pixel wide, every `gridStep`.
    double gridStep = 36;
    int verticalLines = 0;
    int horizontalLines = 0;
};
HudBackgroundLayout hudBackgroundLayout(double width, double height);

// The functions of the look for QML, as the Theme singleton.
class ThemeFunctions : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE HudTheme build(bool dark) const { return buildHudTheme(dark); }
    Q_INVOKABLE QVariantList neonGlow(const QColor& color, double strength = 1.0) const;
    Q_INVOKABLE PanelDecoration panel(bool dark, double glow = 0.6) const
    {
        return hudPanel(buildHudTheme(dark), glow);
    }
    Q_INVOKABLE QColor alpha(const QColor& color, double opacity) const { return withOpacity(color, opacity); }
    Q_INVOKABLE double blurDeviation(double blur) const { return ::blurDeviation(blur); }
};

// The page background: a vertical gradient and two soft glows, painted only
// when its size or colours change, into a texture that alone keeps them, and
// a 36-pixel grid of lines drawn over it. The painting starts on a pooled
// thread as soon as the size or colours change, so that the frame which shows
// it (the first frame above all) seldom waits for it.
class HudBackground : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor colorA READ colorA WRITE setColorA NOTIFY paletteChanged)
    Q_PROPERTY(QColor colorB READ colorB WRITE setColorB NOTIFY paletteChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY paletteChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY paletteChanged)
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)

public:
    explicit HudBackground(QQuickItem* parent = nullptr);

    QColor colorA() const { return m_colorA; }
    QColor colorB() const { return m_colorB; }
    QColor background() const { return m_background; }
    bool dark() const { return m_dark; }
    void setColorA(const QColor& c);
    void setColorB(const QColor& c);
    void setBackground(const QColor& c);
    void setDark(bool dark);
    int paintCount() const { return m_paintCount; }

Q_SIGNALS:
    void paletteChanged();
    void painted();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    // What a picture is painted from.
    struct Look {
        QSizeF size;
        qreal devicePixelRatio = 1;
        QColor colorA, colorB, background;
        bool dark = true;
        bool operator==(const Look&) const = default;
    };
    static QImage paint(const Look& look);
    std::optional<Look> currentLook() const;
    void repaint();

    bool m_stale = true;
    BackgroundPainting<Look> m_painting{&HudBackground::paint};
    QColor m_colorA{0xFF, 0x3D, 0xCB};
    QColor m_colorB{0x9B, 0x6B, 0xFF};
    QColor m_background{0x07, 0x0A, 0x12};
    bool m_dark = true;
    int m_paintCount = 0;
};
