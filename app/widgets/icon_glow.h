#pragma once

#include "utils/background_painting.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The soft glow of a Material icon, placed at the glyph's box: its shape
// blurred and tinted, reaching three deviations beyond the box. Painted on a
// pooled thread into one small picture when the icon or the look changes, so
// a glowing icon costs the frame one textured quad instead of two offscreen
// passes.
class IconGlow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY lookChanged)
    Q_PROPERTY(qreal glyphSize READ glyphSize WRITE setGlyphSize NOTIFY lookChanged)
    // Its opacity is the glow's strength.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    // The blur radius, as the look gives it.
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY lookChanged)

public:
    explicit IconGlow(QQuickItem* parent = nullptr);

    QString name() const { return m_look.name; }
    qreal glyphSize() const { return m_look.glyphSize; }
    QColor color() const { return m_look.color; }
    qreal blur() const { return m_look.blur; }
    void setName(const QString& name);
    void setGlyphSize(qreal size);
    void setColor(const QColor& color);
    void setBlur(qreal blur);

    struct Look {
        QString name;
        qreal glyphSize = 24;
        QColor color;
        qreal blur = 8;
        qreal devicePixelRatio = 1;
        bool operator==(const Look&) const = default;
    };
    // The glow's picture, premultiplied, in device pixels, centred on the glyph.
    static QImage paint(const Look& look);

Q_SIGNALS:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    template <class T>
    void change(T& field, const T& value);
    // The look in this item's window, once it has one.
    std::optional<Look> currentLook() const;
    void repaint();

    Look m_look;
    // What the node shows; the picture is painted again when the look differs.
    Look m_painted;
    BackgroundPainting<Look> m_painting{&IconGlow::paint};
};
