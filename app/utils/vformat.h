#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

// The relative age of a past moment ("3 hours ago"); empty for none. Unit
// words are translated, numbers are plain ASCII digits.
QString ago(const std::optional<QDateTime>& time, const QDateTime& now = QDateTime::currentDateTimeUtc());
// A short count: 999, 1.0K, 10K, 1.0M, 12M.
QString compactNum(qint64 n);
// A media position or length: 0:05, 12:34, 1:02:03.
QString clock(std::chrono::milliseconds duration);
// Whether an address names a video file rather than a picture.
bool isVideoUrl(const QString& address);
// Columns of a picture grid in a window this wide: 5 from 900, 4 from 600, else 3.
int gridColumns(qreal windowWidth);

// The same formatters for views.
class VFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // An invalid date-time stands for none. Views pass the current language
    // (Root.lang), so that their binding words the age anew on a switch.
    Q_INVOKABLE QString ago(const QDateTime& time, const QString& lang) const;
    Q_INVOKABLE QString compactNum(qint64 n) const { return ::compactNum(n); }
    Q_INVOKABLE QString clock(qint64 milliseconds) const { return ::clock(std::chrono::milliseconds(milliseconds)); }
    Q_INVOKABLE bool isVideoUrl(const QString& address) const { return ::isVideoUrl(address); }
    Q_INVOKABLE int gridColumns(qreal windowWidth) const { return ::gridColumns(windowWidth); }
};
