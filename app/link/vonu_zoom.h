#pragma once

#include <QMatrix4x4>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The window-wide magnification: the transformation of the content, kept
// between 1 and the largest scale and never leaving a gap at the edges, the
// scale the chip reports, and the reset.
class VonuZoomController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewChanged)
    Q_PROPERTY(qreal viewHeight READ viewHeight WRITE setViewHeight NOTIFY viewChanged)
    Q_PROPERTY(qreal maximumScale READ maximumScale WRITE setMaximumScale NOTIFY viewChanged)
    Q_PROPERTY(QMatrix4x4 transformation READ transformation WRITE setTransformation NOTIFY transformationChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY scaleChanged)
    Q_PROPERTY(QString chipText READ chipText NOTIFY scaleChanged)

public:
    using QObject::QObject;

    qreal viewWidth() const { return m_viewWidth; }
    void setViewWidth(qreal width);
    qreal viewHeight() const { return m_viewHeight; }
    void setViewHeight(qreal height);
    qreal maximumScale() const { return m_maximumScale; }
    void setMaximumScale(qreal scale);

    QMatrix4x4 transformation() const { return m_transformation; }
    // Takes a transformation as it stands; the scale follows when it moved
    // by more than a hundredth.
    void setTransformation(const QMatrix4x4& transformation);
    qreal scale() const { return m_scale; }
    // Above 1.01: the chip shows and the content can be dragged.
    bool zoomed() const { return m_scale > 1.01; }
    QString chipText() const;

    // Scales by factor around a point of the view, within 1 and the largest scale.
    Q_INVOKABLE void zoomAt(qreal factor, qreal x, qreal y);
    // Moves the magnified content; nothing while not zoomed.
    Q_INVOKABLE void panBy(qreal dx, qreal dy);
    // Back to 100 %.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void viewChanged();
    void transformationChanged();
    void scaleChanged();

private:
    void place(qreal scale, qreal dx, qreal dy);

    qreal m_viewWidth = 0;
    qreal m_viewHeight = 0;
    qreal m_maximumScale = 4;
    QMatrix4x4 m_transformation;
    qreal m_scale = 1;
};
