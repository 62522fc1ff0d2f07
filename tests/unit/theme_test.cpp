/*
 * Checks the theme helpers: which icon font Qt actually draws, the fixed dark and light palettes,
 * the glow and panel shadow layers, and background geometry computed from a window size. Each slot
 * calls one helper directly and compares its plain value results.
 */
#include "theme.h"

#include <QFile>
#include <QRawFont>
#include <QTest>

// Colour channels are stored as 16-bit integers.
static bool near(double a, double b)
{
    return std::abs(a - b) < 0.001;
}

class ThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theAppsIconFontIsTheOneDrawn()
    {
        // Debian's icon font package has another version of this family,
        // which fontconfig lists (with a WOFF2 copy) wherever it is installed.
        addIconFont();
        // addIconFont must run before the family is resolved. The glyph outlines of whichever font
        // Qt picks are then compared with those of the bundled resource, so a same-named system
        // font with other outlines fails the test.
        QFile bundled(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        QVERIFY(bundled.open(QIODevice::ReadOnly));
        QFont icons(QStringLiteral("Material Icons"));
        icons.setPixelSize(24);
        const QRawFont drawn = QRawFont::fromFont(icons);
        QVERIFY(drawn.isValid());
        QCOMPARE(drawn.fontTable("glyf"), QRawFont(bundled.readAll(), 24).fontTable("glyf"));
    }

    void palettes()
    {
        const auto dark = buildHudTheme(true);
        const auto light = buildHudTheme(false);
        QCOMPARE(dark.accent, QColor("#FF3DCB"));
        QCOMPARE(dark.background, QColor("#070A12"));
        QCOMPARE(dark.surface, QColor("#0E1424"));
        // The light accent is the pink mixed 45 % of the way to black.
        QCOMPARE(light.accent, QColor(140, 34, 112));
        QCOMPARE(light.onAccent, QColor(Qt::white));
        QCOMPARE(light.snackbar, QColor("#1A2236"));
        QCOMPARE(dark.secondary, light.secondary);
    }

    void neonGlowScalesWithStrength()
    {
        const auto half = neonGlow(QColor("#FF3DCB"), 0.5);
        QCOMPARE(half.size(), 2);
        // At strength 0.5 the layer alphas are 0.14 and 0.06. The panel test below shows the first
        // layer as 0.28 times the strength.
        QVERIFY(near(half[0].color.alphaF(), 0.14f));
        QVERIFY(near(half[1].color.alphaF(), 0.06f));
        QCOMPARE(half[0].blur, 9.0);
        QCOMPARE(half[1].blur, 18.0);
        QCOMPARE(half[0].spread, -2.0);
        QCOMPARE(half[1].spread, -4.0);
    }

    void panelsGlowInDarkAndShadowInLight()
    {
        const auto dark = hudPanel(buildHudTheme(true), 0.8);
        QCOMPARE(dark.radius, 16.0);
        QCOMPARE(dark.shadows.size(), 2);
        QVERIFY(near(dark.shadows[0].color.alphaF(), float(0.28 * 0.8)));
        QVERIFY(near(dark.border.alphaF(), 0.38f));
        const auto light = hudPanel(buildHudTheme(false), 0.8);
        QCOMPARE(light.shadows.size(), 1);
        QVERIFY(near(light.shadows[0].color.alphaF(), 0.10f));
        QCOMPARE(light.shadows[0].blur, 14.0);
        QCOMPARE(light.fillEnd, QColor(Qt::white));
    }

    void backgroundLayout()
    {
        const auto l = hudBackgroundLayout(1280, 720);
        // The line counts match one line per 36 pixels, rounded up: 1280/36 gives 35.6 and so 36
        // lines, and 720/36 gives 20. A 37 by 36 window gives 2 and 1.
        QCOMPARE(l.glow1Radius, 704.0);
        QCOMPARE(l.glow1Centre, QPointF(102.4, 14.4));
        // 633.6 has no exact binary form, so this radius is compared fuzzily.
        QVERIFY(qFuzzyCompare(l.glow2Radius, 633.6));
        QCOMPARE(l.glow2Centre, QPointF(1216, 662.4));
        QCOMPARE(l.verticalLines, 36);
        QCOMPARE(l.horizontalLines, 20);
        QCOMPARE(hudBackgroundLayout(37, 36).verticalLines, 2);
        QCOMPARE(hudBackgroundLayout(37, 36).horizontalLines, 1);
    }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
