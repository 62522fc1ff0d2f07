#pragma once

#include <QImage>
#include <QThreadPool>
#include <future>
#include <memory>
#include <optional>

// A picture painted on a pooled thread as soon as what it shows is known, so
// that the frame which needs it (drawn while the UI thread waits) seldom
// waits for the painting. `Look` says what is painted; `paint` paints it.
template <class Look>
class BackgroundPainting {
public:
    using Painter = QImage (*)(const Look&);
    explicit BackgroundPainting(Painter paint) : m_paint(paint) {}

    // Starts painting this look, unless it is the one already under way.
    void start(const Look& look)
    {
        if (m_look == look)
            return;
        m_look = look;
        auto painting = std::make_shared<std::packaged_task<QImage()>>([paint = m_paint, look] { return paint(look); });
        m_picture = painting->get_future().share();
        QThreadPool::globalInstance()->start([painting] { (*painting)(); });
    }

    // The picture of this look: the one started for it, or painted now.
    QImage take(const Look& look)
    {
        QImage picture = m_look == look ? m_picture.get() : m_paint(look);
        m_look.reset();
        m_picture = {};
        return picture;
    }

private:
    Painter m_paint;
    std::optional<Look> m_look;
    std::shared_future<QImage> m_picture;
};
