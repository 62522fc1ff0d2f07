/*
 * Formats times, counts and durations for display: ago() phrases how long before now a time was,
 * in the app's or a given language, compactNum() shortens large counts with K or M, and clock()
 * writes durations as m:ss or h:mm:ss. compactNum rounds through roundHalfUp so halves go up on
 * the exact stored value.
 */
#include "vformat.h"

#include "i18n/i18n.h"

#include <cmath>
#include <cstdint>

namespace {

QString unitsAgo(qint64 count, const char* one, const char* many, const QString& lang)
{
    return QString::number(count) + QLatin1Char(' ') + translate(QString::fromLatin1(count == 1 ? one : many), lang);
}

// Thresholds use truncated division; a future time has elapsed of zero or less and reads just now.
// 90 minutes gives 1 hour ago, 45 days 1 month ago, with months of 30 days and years of 365.
QString agoIn(const std::optional<QDateTime>& time, const QDateTime& now, const QString& lang)
{
    if (!time || !time->isValid())
        return {};
    const qint64 elapsed = time->secsTo(now);
    const qint64 minutes = elapsed / 60;
    const qint64 hours = elapsed / 3600;
    const qint64 days = elapsed / 86400;
    if (minutes < 1)
        return translate(QStringLiteral("just now"), lang);
    if (hours < 1)
        return QString::number(minutes) + QLatin1Char(' ') + translate(QStringLiteral("min ago"), lang);
    if (days < 1)
        return unitsAgo(hours, "hour ago", "hours ago", lang);
    if (days < 30)
        return unitsAgo(days, "day ago", "days ago", lang);
    if (days < 365)
        return unitsAgo(days / 30, "month ago", "months ago", lang);
    return unitsAgo(days / 365, "year ago", "years ago", lang);
}

// The exact double value of `q`, scaled by 10^decimals, rounded to the nearest
// whole number with an exact half going up. Scaling in floating point would
// round first (1.15 is 1.149999…, but 1.15 * 10 gives 11.5), so the scaling
// is done on the mantissa in integers.
quint64 roundHalfUp(double q, int decimals)
{
    // Example: q = 2.5, decimals 0: fraction 0.625, exponent 2, mantissa 5·2^50, shift 51; whole
    // is 2, and rest 2^50 is exactly half of 2^51, so the result is 3.
    int exponent = 0;
    const double fraction = std::frexp(q, &exponent); // q = fraction * 2^exponent, fraction in [0.5, 1)
    const auto mantissa = static_cast<quint64>(std::ldexp(fraction, 53));
    exponent -= 53;
    const quint64 scaled = mantissa * (decimals == 1 ? 10u : 1u); // below 2^57
    if (exponent >= 0)
        return scaled << exponent;
    const int shift = -exponent;
    if (shift > 62)
        return 0; // below 1/32: nothing to round up to
    const quint64 whole = scaled >> shift;
    const quint64 rest = scaled & ((quint64(1) << shift) - 1);
    return whole + (rest * 2 >= (quint64(1) << shift) ? 1 : 0);
}

QString scaled(qint64 n, double unit, bool oneDecimal, QChar letter)
{
    const double q = double(n) / unit;
    if (!oneDecimal)
        return QString::number(roundHalfUp(q, 0)) + letter;
    const quint64 tenths = roundHalfUp(q, 1);
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10) + letter;
}

} // namespace

QString ago(const std::optional<QDateTime>& time, const QDateTime& now)
{
    return agoIn(time, now, appLang()->code());
}

// Examples: 1,250,000 gives 1.3M; 12,345,678 gives 12M; 9,999 rounds its tenths to 100 and reads
// 10.0K.
QString compactNum(qint64 n)
{
    if (n >= 1'000'000)
        return scaled(n, 1e6, n < 10'000'000, QLatin1Char('M'));
    if (n >= 1'000)
        return scaled(n, 1e3, n < 10'000, QLatin1Char('K'));
    return QString::number(n);
}

QString clock(std::chrono::milliseconds duration)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    const qint64 hours = seconds / 3600;
    // Minutes and seconds are kept within 0..59; 3725 s reads 1:02:05 and 125 s reads 2:05.
    const qint64 minutes = ((seconds / 60) % 60 + 60) % 60;
    const qint64 secs = (seconds % 60 + 60) % 60;
    const QString ss = QStringLiteral("%1").arg(secs, 2, 10, QLatin1Char('0'));
    if (hours < 1)
        return QString::number(minutes) + QLatin1Char(':') + ss;
    return QString::number(hours) + QLatin1Char(':') + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'))
        + QLatin1Char(':') + ss;
}

bool isVideoUrl(const QString& address)
{
    // The query is cut off first and the test ignores case, so /A.MP4?x=1 counts as video.
    QString path = address.toLower();
    const auto query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    for (const char* ending : {".mp4", ".webm", ".mov", ".m4v"}) {
        if (path.endsWith(QLatin1String(ending)))
            return true;
    }
    return false;
}

QString VFormat::ago(const QDateTime& time, const QString& lang) const
{
    return agoIn(time, QDateTime::currentDateTimeUtc(), lang);
}

int gridColumns(qreal windowWidth)
{
    // 900 and wider gives 5 columns, 600 up to 900 gives 4, narrower 3.
    return windowWidth >= 900 ? 5 : windowWidth >= 600 ? 4 : 3;
}
