/*
 * Tests the text formatters that views share: relative age, compact counts, the media clock, the
 * video address check and the shift to India time. Most slots are data-driven, with each _data row
 * feeding one call of the matching free function. Several slots also call the VFormat object,
 * whose answers must agree with the free functions. A fixed reference instant is passed as the
 * current time, except where VFormat reads the real clock. initTestCase sets the process time zone
 * once, so local and UTC readings of the same instant differ.
 */
#include "i18n/i18n.h"
#include "store/key_value_store.h"
#include "utils/ist.h"
#include "utils/vformat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Passed to ago as the current time so that every age is exact. It is midday UTC, which local
// conversion moves by several hours.
const QDateTime now(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

} // namespace

class VFormatTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // A machine zone far from UTC, so local and UTC readings differ.
        qputenv("TZ", "America/Los_Angeles");
        // Proves the zone took effect. With a zero offset, the local-time checks in ago would test
        // nothing new.
        QVERIFY(now.toLocalTime().offsetFromUtc() != 0);
    }

    void ago_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // Ages under 60 s read as just now. After that come whole minutes, hours, days under 30,
        // months of 30 days and years of 365 days, each rounded down. 364 days gives 364/30 = 12
        // months, and 729 days gives 1 year.
        QTest::newRow("now") << qint64(0) << "just now";
        QTest::newRow("59 s") << qint64(59) << "just now";
        QTest::newRow("60 s") << qint64(60) << "1 min ago";
        QTest::newRow("119 s") << qint64(119) << "1 min ago";
        QTest::newRow("59 min") << qint64(59 * 60 + 59) << "59 min ago";
        QTest::newRow("60 min") << qint64(3600) << "1 hour ago";
        QTest::newRow("2 h") << qint64(2 * 3600) << "2 hours ago";
        QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "23 hours ago";
        QTest::newRow("24 h") << qint64(86400) << "1 day ago";
        QTest::newRow("2 days") << qint64(2 * 86400) << "2 days ago";
        QTest::newRow("29 days") << qint64(29 * 86400) << "29 days ago";
        QTest::newRow("30 days") << qint64(30 * 86400) << "1 month ago";
        QTest::newRow("59 days") << qint64(59 * 86400) << "1 month ago";
        QTest::newRow("60 days") << qint64(60 * 86400) << "2 months ago";
        QTest::newRow("364 days") << qint64(364 * 86400) << "12 months ago";
        QTest::newRow("365 days") << qint64(365 * 86400) << "1 year ago";
        QTest::newRow("729 days") << qint64(729 * 86400) << "1 year ago";
        QTest::newRow("730 days") << qint64(730 * 86400) << "2 years ago";
        QTest::newRow("an hour ahead") << qint64(-3600) << "just now";
        QTest::newRow("a year ahead") << qint64(-365 * 86400) << "just now";
    }
    void ago()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime then = now.addSecs(-secondsAgo);
        QCOMPARE(::ago(then, now), expected);
        // The same instant in local time is the same age.
        QCOMPARE(::ago(then.toLocalTime(), now), expected);
        QCOMPARE(::ago(then, now.toLocalTime()), expected);
    }

    void agoOfNothingIsEmpty()
    {
        // An absent optional and an invalid QDateTime both give an empty string, not just now,
        // through either entry point.
        QCOMPARE(::ago(std::nullopt, now), QString());
        QCOMPARE(::ago(QDateTime(), now), QString());
        QCOMPARE(VFormat().ago(QDateTime(), "en"), QString());
    }

    void agoTranslatesOnlyTheWords()
    {
        const QString catalogue = m_dir.filePath("i18n.json");
        QFile file(catalogue);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The catalogue maps a language code to English phrases and their translations. Only the
        // word part of an age is looked up; the number stays in front.
        file.write(R"({"hi":{"min ago":"मिनट पहले","hours ago":"घंटे पहले","just now":"अभी"}})");
        file.close();
        KeyValueStore store(m_dir.filePath("store.json"));
        initI18n(store, catalogue);
        setLang(store, "hi");
        QCOMPARE(::ago(now.addSecs(-5 * 60), now), QString("5 मिनट पहले"));
        QCOMPARE(::ago(now.addSecs(-3 * 3600), now), QString("3 घंटे पहले"));
        QCOMPARE(::ago(now.addSecs(-10), now), QString("अभी"));
        QCOMPARE(::ago(now.addSecs(-86400), now), QString("1 day ago")); // not in the catalogue
        setLang(store, "en");
        QCOMPARE(::ago(now.addSecs(-5 * 60), now), QString("5 min ago"));
        // Views name the language, so their bindings follow a switch.
        const QDateTime threeHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600 - 5);
        // VFormat measures against the real clock, so the instant is built from the current time.
        // The extra 5 s keeps the age at three full hours, and a slow run only adds to it.
        QCOMPARE(VFormat().ago(threeHoursAgo, "hi"), QString("3 घंटे पहले"));
        QCOMPARE(VFormat().ago(threeHoursAgo, "en"), QString("3 hours ago"));
    }

    void compactNum_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        // Counts under 1000, negatives included, are printed unchanged.
        QTest::newRow("-5000") << qint64(-5000) << "-5000";
        // Below 10000 one decimal is kept, rounded half up: 1049 gives 1.049 and so 1.0K, while
        // 1050 gives 1.1K. 1150 gives 1.1K because 1.15 has no exact binary form and sits just
        // below the half.
        QTest::newRow("1000") << qint64(1000) << "1.0K";
        QTest::newRow("1049") << qint64(1049) << "1.0K";
        QTest::newRow("1050 half up") << qint64(1050) << "1.1K";
        QTest::newRow("1150 just below a half") << qint64(1150) << "1.1K";
        QTest::newRow("1250 half up") << qint64(1250) << "1.3K";
        QTest::newRow("1350") << qint64(1350) << "1.4K";
        QTest::newRow("9949") << qint64(9949) << "9.9K";
        // 9999 rounds to 10.0 yet keeps its decimal, because the raw count is still below 10000.
        // In the same way 999999 gives 1000K and 9999999 gives 10.0M.
        QTest::newRow("9999") << qint64(9999) << "10.0K";
        QTest::newRow("10000") << qint64(10000) << "10K";
        QTest::newRow("10499") << qint64(10499) << "10K";
        QTest::newRow("10500 half up") << qint64(10500) << "11K";
        QTest::newRow("11500 half up") << qint64(11500) << "12K";
        QTest::newRow("999999") << qint64(999999) << "1000K";
        QTest::newRow("1000000") << qint64(1000000) << "1.0M";
        QTest::newRow("1150000 just below a half") << qint64(1150000) << "1.1M";
        QTest::newRow("2250000 half up") << qint64(2250000) << "2.3M";
        QTest::newRow("9999999") << qint64(9999999) << "10.0M";
        QTest::newRow("12345678") << qint64(12345678) << "12M";
        // The largest qint64, 9223372036854775807, divided by a million is 9223372036854.78, which
        // rounds to 9223372036855.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9223372036855M";
    }
    void compactNum()
    {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(::compactNum(n), expected);
    }

    void clock_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0:00";
        QTest::newRow("5 s") << qint64(5000) << "0:05";
        // Milliseconds are cut to whole seconds. Minutes get no leading zero until an hour part
        // appears, and hours are not capped at 24.
        QTest::newRow("fraction dropped") << qint64(5999) << "0:05";
        QTest::newRow("65 s") << qint64(65000) << "1:05";
        QTest::newRow("12:34") << qint64((12 * 60 + 34) * 1000) << "12:34";
        QTest::newRow("3599 s") << qint64(3599000) << "59:59";
        QTest::newRow("3600 s") << qint64(3600000) << "1:00:00";
        QTest::newRow("3723 s") << qint64(3723000) << "1:02:03";
        QTest::newRow("100 h") << qint64(100 * 3600000LL + 5000) << "100:00:05";
        // Negative durations are not clamped: -5 s shows 0:55 and -65 s shows 59:55, with the
        // seconds and minutes each wrapped into range.
        QTest::newRow("-5 s") << qint64(-5000) << "0:55";
        QTest::newRow("-65 s") << qint64(-65000) << "59:55";
    }
    void clock()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, expected);
        QCOMPARE(::clock(std::chrono::milliseconds(milliseconds)), expected);
        QCOMPARE(VFormat().clock(milliseconds), expected);
    }

    void isVideoUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("video");
        // Only the path counts and the query is ignored. The ending is matched without regard to
        // case, and among these rows only mp4, webm, mov and m4v count as video.
        QTest::newRow("mp4") << "/media/a.mp4" << true;
        QTest::newRow("webm") << "https://cdn.example/v.webm" << true;
        QTest::newRow("mov upper case") << "/media/A.MOV" << true;
        QTest::newRow("m4v with query") << "/media/a.m4v?token=1&x=.jpg" << true;
        QTest::newRow("picture with video query") << "/media/a.jpg?next=b.mp4" << false;
        QTest::newRow("jpg") << "/media/a.jpg" << false;
        // A bare ending is enough, but the dot is required, so text shorter than the ending is
        // never video.
        QTest::newRow("ending only") << ".mp4" << true;
        QTest::newRow("shorter than an ending") << "mp4" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("mp4 inside") << "/media/a.mp4.jpg" << false;
        QTest::newRow("mkv") << "/media/a.mkv" << false;
    }
    void isVideoUrl()
    {
        QFETCH(QString, address);
        QFETCH(bool, video);
        QCOMPARE(::isVideoUrl(address), video);
    }

    void ist_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("expected");
        // The result carries India's wall-clock time but is labelled UTC, so the test compares
        // spec, date and time separately. 20:00 plus 5 h 30 min gives 01:30 on the next day.
        QTest::newRow("20:00 UTC is 01:30 next day")
            << QDateTime(QDate(2024, 3, 1), QTime(20, 0), Qt::UTC) << QDateTime(QDate(2024, 3, 2), QTime(1, 30), Qt::UTC);
        QTest::newRow("noon UTC") << QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC)
                                  << QDateTime(QDate(2024, 3, 1), QTime(17, 30), Qt::UTC);
        QTest::newRow("year end") << QDateTime(QDate(2023, 12, 31), QTime(18, 45), Qt::UTC)
                                  << QDateTime(QDate(2024, 1, 1), QTime(0, 15), Qt::UTC);
        // 10:00 at UTC-8 is 18:00 UTC, which shifted by 5 h 30 min gives 23:30.
        QTest::newRow("from an offset") << QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, -8 * 3600)
                                        << QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC);
        // An input in the zone set by initTestCase must give the same result as its UTC form.
        QTest::newRow("from local time") << QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC).toLocalTime()
                                         << QDateTime(QDate(2024, 3, 1), QTime(17, 30), Qt::UTC);
    }
    void ist()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, expected);
        const QDateTime india = ::ist(time);
        QCOMPARE(india.timeSpec(), Qt::UTC);
        QCOMPARE(india.date(), expected.date());
        QCOMPARE(india.time(), expected.time());
    }
};

QTEST_GUILESS_MAIN(VFormatTest)
#include "vformat_test.moc"
