#pragma once

#include <QQuickView>
#include <QUrl>

// What the benchmarks hold the application against: a Qt Quick window of the
// program's size with nothing in it, shown.
inline void showBareWindow(QQuickView& view)
{
    view.resize(1280, 720);
    view.setSource(QUrl(QStringLiteral("data:text/plain,")));
    view.setColor(Qt::black);
    view.show();
}
