/*
 * Exercises the placements model. It checks the current date in India's time, how a raw item
 * becomes a view map (colours, kinds, buttons, cards, countdown text), which items show in each
 * position, closing for the day, the stored list for each language with the download that
 * refreshes it, and which addresses open. Each test gets a fresh numbered store file and fake
 * server. The engine object carries the recording launcher under the url_launcher property, so
 * opens can be observed. Many tests hold the placements request so the download never answers and
 * only the stored list counts, then release it at the end.
 */
#include "fake_server.h"
#include "link/vonu_places.h"
#include "recording_launcher.h"
#include "store/key_value_store.h"
#include "test_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QJsonObject place(const QString& id, const QString& pos, QJsonObject more = {})
{
    // id and pos overwrite any same-named keys passed in more.
    more.insert("id", id);
    more.insert("pos", pos);
    return more;
}

QStringList ids(const QVariantList& views)
{
    QStringList list;
    for (const QVariant& view : views)
        list.append(view.toMap().value("id").toString());
    return list;
}

QByteArray json(const QJsonValue& value)
{
    return QJsonDocument(value.toObject()).toJson();
}

} // namespace

// The placements' state: what is shown where, what a placement's view reads,
// closing for the day, the stored list and the download.
class VonuPlacesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Incremented before use, so the first store is store-1.json and no test reuses another's
    // file.
    int m_runs = 0;
    std::shared_ptr<KeyValueStore> m_store;
    std::unique_ptr<FakeServer> m_server;
    // Passed to each VonuPlaces and holding the launcher property, so open() reaches the recording
    // launcher.
    QObject m_engine;
    RecordingLauncher m_launcher;

    std::unique_ptr<VonuPlaces> places(const QString& origin = {})
    {
        // An empty origin means the fake server's own origin.
        return std::make_unique<VonuPlaces>(origin.isEmpty() ? m_server->origin() : origin, m_store, &m_engine);
    }

    void serve(const QJsonObject& reply, int status = 200)
    {
        // Every later placements GET gets this status and body until the route is changed or held.
        m_server->on("GET", "/api/v1/apps/placements", {status, QJsonDocument(reply).toJson()});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set once for the whole case; the launcher's record is cleared before each test in init.
        m_engine.setProperty(lumbrel::plugins::publishedPropertyName("url_launcher").constData(),
                             QVariant::fromValue<QObject*>(&m_launcher));
    }

    void init()
    {
        m_store = std::make_shared<KeyValueStore>(m_dir.filePath(QStringLiteral("store-%1.json").arg(++m_runs)));
        // A new server per test restarts the request counts at zero.
        m_server = std::make_unique<FakeServer>();
        m_launcher.opened.clear();
    }

    void todayIsTheDateInIndia_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("today");
        // 18:29:59 UTC plus the 5h30 offset is 23:59:59 on 30 April, while 18:30 UTC reaches
        // midnight, so the date turns to 1 May.
        QTest::newRow("evening in UTC, still that day in India")
            << QDateTime(QDate(2026, 4, 30), QTime(18, 29, 59), Qt::UTC) << "2026-04-30";
        QTest::newRow("India's midnight") << QDateTime(QDate(2026, 4, 30), QTime(18, 30), Qt::UTC) << "2026-05-01";
        // The year is zero-padded to four digits.
        QTest::newRow("a small year") << QDateTime(QDate(999, 1, 2), QTime(3, 0), Qt::UTC) << "0999-01-02";
    }
    void todayIsTheDateInIndia()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, today);
        QCOMPARE(VonuPlaces::today(now), today);
    }

    void colours_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<bool>("colored");
        QTest::addColumn<QColor>("bg2");
        QTest::addColumn<QColor>("ink");
        // bg2 is read when valid, and ink comes from color.
        QTest::newRow("both colours and a text colour")
            << QJsonObject{{"bg1", "#102030"}, {"bg2", "#A0b0C0"}, {"color", "#112233"}} << true
            << QColor("#a0b0c0") << QColor("#112233");
        // Without a second colour, bg2 repeats bg1; without a text colour, ink is white.
        QTest::newRow("no second colour, no text colour")
            << QJsonObject{{"bg1", "#102030"}} << true << QColor("#102030") << QColor(Qt::white);
        // Only #rrggbb is accepted: a named colour for bg2 and a non-hex digit in color both fall
        // back.
        QTest::newRow("an invalid second colour gives the first")
            << QJsonObject{{"bg1", "#102030"}, {"bg2", "red"}, {"color", "#12345g"}} << true << QColor("#102030")
            << QColor(Qt::white);
        // When bg1 is not a strict #rrggbb string, colored is false and bg2 and ink stay invalid
        // colours.
        QTest::newRow("five digits") << QJsonObject{{"bg1", "#12345"}, {"color", "#112233"}} << false << QColor()
                                     << QColor();
        QTest::newRow("a space in front") << QJsonObject{{"bg1", " #123456"}, {"color", "#112233"}} << false
                                          << QColor() << QColor();
        QTest::newRow("a number") << QJsonObject{{"bg1", 123456}} << false << QColor() << QColor();
    }
    void colours()
    {
        QFETCH(QJsonObject, item);
        QFETCH(bool, colored);
        QFETCH(QColor, bg2);
        QFETCH(QColor, ink);
        const QVariantMap view = VonuPlaces::view(item);
        QCOMPARE(view.value("colored").toBool(), colored);
        QCOMPARE(view.value("bg2").value<QColor>(), bg2);
        QCOMPARE(view.value("ink").value<QColor>(), ink);
    }

    void readsMembersAsText()
    {
        const QVariantMap view = VonuPlaces::view(
            {{"id", 42}, {"title", "  Hello  "}, {"text", 1.5}, {"type", " quote "}, {"by", true}});
        QCOMPARE(view.value("id").toString(), QString("42"));
        QCOMPARE(view.value("title").toString(), QString("Hello"));
        QCOMPARE(view.value("text").toString(), QString("1.5"));
        QCOMPARE(view.value("by").toString(), QString("true"));
        QCOMPARE(view.value("kind").toString(), QString("quote"));
        QCOMPARE(view.value("url").toString(), QString());
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind");
        // Six type names map to the kind of the same name.
        for (const char* kind : {"image", "video", "countdown", "buttons", "cards", "quote"})
            QTest::newRow(kind) << kind << kind;
        // slider is an alias for cards.
        QTest::newRow("slider") << "slider" << "cards";
        QTest::newRow("empty") << "" << "text";
        QTest::newRow("unknown") << "banner" << "text";
        // Matching is case-sensitive, and empty, unknown or differently cased types become text.
        QTest::newRow("another case") << "Image" << "text";
    }
    void kinds()
    {
        QFETCH(QString, type);
        QFETCH(QString, kind);
        QCOMPARE(VonuPlaces::view({{"type", type}}).value("kind").toString(), kind);
    }

    void buttonsAndCards()
    {
        // Five elements: a full button, an empty label, a label with a kind, no label, and a
        // non-object.
        const QJsonArray elements{QJsonObject{{"label", "Go"}, {"url", "https://x.in"}},
                                  QJsonObject{{"label", ""}, {"url", "https://skipped.in"}},
                                  QJsonObject{{"label", " Later "}, {"kind", "ghost"}},
                                  QJsonObject{{"url", "https://no-label.in"}},
                                  "not an object"};
        const QVariantList buttons = VonuPlaces::view({{"type", "buttons"}, {"items", elements}}).value("buttons").toList();
        // Buttons need a non-empty label, so only Go and Later are kept; the non-object is
        // skipped.
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0].toMap().value("url").toString(), QString("https://x.in"));
        QCOMPARE(buttons[0].toMap().value("ghost").toBool(), false);
        // Element members keep their spaces; an empty address leaves the button disabled.
        QCOMPARE(buttons[1].toMap().value("label").toString(), QString(" Later "));
        QCOMPARE(buttons[1].toMap().value("url").toString(), QString());
        QCOMPARE(buttons[1].toMap().value("ghost").toBool(), true);

        const QVariantList cards = VonuPlaces::view({{"type", "slider"}, {"items", elements}}).value("cards").toList();
        // Cards keep every object element, those without labels included, and skip only the
        // string.
        QCOMPARE(cards.size(), 4);
        QCOMPARE(cards[3].toMap().value("url").toString(), QString("https://no-label.in"));
        // items that is not an array gives no cards.
        QCOMPARE(VonuPlaces::view({{"type", "cards"}, {"items", "none"}}).value("cards").toList().size(), 0);
    }

    void countdown_data()
    {
        QTest::addColumn<QString>("until");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        // 13:00 UTC plus 5h30 is 18:30 in India, matching the target below.
        const QDateTime indiaSix(QDate(2026, 5, 1), QTime(13, 0), Qt::UTC); // 18:30 in India
        // A target without a zone is read as India time, so 90 minutes before gives 1h 30m.
        QTest::newRow("90 minutes before, read as India time")
            << "2026-05-01T18:30" << indiaSix.addSecs(-90 * 60) << "1h 30m";
        QTest::newRow("days, hours and minutes")
            << "2026-05-01T18:30" << indiaSix.addSecs(-(2 * 86400 + 5 * 3600 + 7 * 60 + 30)) << "2d 5h 7m";
        QTest::newRow("the last minute") << "2026-05-01T18:30" << indiaSix.addSecs(-59) << "0h 0m";
        // Reaching the moment itself still counts as 0h 0m; only one second past gives the
        // finished text.
        QTest::newRow("the very moment") << "2026-05-01T18:30" << indiaSix << "0h 0m";
        QTest::newRow("past") << "2026-05-01T18:30" << indiaSix.addSecs(1) << "Started!";
        QTest::newRow("a zone of its own is kept")
            << "2026-05-01T18:30:00Z" << QDateTime(QDate(2026, 5, 1), QTime(17, 0), Qt::UTC) << "1h 30m";
        // An unreadable or empty target counts as already past.
        QTest::newRow("unreadable") << "soon" << indiaSix << "Started!";
        QTest::newRow("empty") << "" << indiaSix << "Started!";
    }
    void countdown()
    {
        QFETCH(QString, until);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(VonuCountdownController::textAt(until, "Started!", now), text);
    }

    void hostShowsByPositionAndClosed()
    {
        // The list mixes positions: d has a trailing space and h has an array pos, so neither
        // counts as top, and side belongs to no shown list.
        const QJsonArray items{place("a", "top"), place("b", "bottom"), place("c", "side"), place("d", "top "),
                               place("e", "popup"), place("f", "popup"), place("g", "top"),
                               QJsonObject{{"id", "h"}, {"pos", QJsonArray{"top"}}}};
        // With no app_lang stored, the English key is read.
        m_store->setValue("vonu.places.en", QString::fromUtf8(QJsonDocument(items).toJson()));
        // The start's download is held, so only the stored list is shown.
        m_server->hold("GET", "/api/v1/apps/placements");
        auto p = places();
        p->start();
        QCOMPARE(ids(p->top()), QStringList({"a", "g"}));
        QCOMPARE(ids(p->bottom()), QStringList({"b"}));
        // The first popup in list order is shown.
        QCOMPARE(p->popup().value("id").toString(), QString("e"));

        QSignalSpy shown(p.get(), &VonuPlaces::shownChanged);
        p->close("e");
        // Each close emits shownChanged once, and the next popup takes the place of the closed
        // one.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(p->popup().value("id").toString(), QString("f"));
        p->close("f");
        QVERIFY(!p->hasPopup());
        p->close("a");
        QCOMPARE(ids(p->top()), QStringList({"g"}));
        // Closing records today's India date under the item's own key.
        QCOMPARE(m_store->text("vonu.places.closed.a"), std::optional<QString>(VonuPlaces::today()));
        m_server->release();
    }

    void closedOnlyForTheDay()
    {
        const QJsonArray items{place("today", "top"), place("yesterday", "top"), place("7", "top")};
        // The stored language picks the list key, here the ta list.
        m_store->setValue("app_lang", "ta");
        m_store->setValue("vonu.places.ta", QString::fromUtf8(QJsonDocument(items).toJson()));
        m_store->setValue("vonu.places.closed.today", VonuPlaces::today());
        // A close recorded yesterday is stale, so that item shows again.
        m_store->setValue("vonu.places.closed.yesterday", VonuPlaces::today(QDateTime::currentDateTimeUtc().addDays(-1)));
        m_store->setValue("vonu.places.closed.7", VonuPlaces::today());
        m_server->hold("GET", "/api/v1/apps/placements");
        auto p = places();
        p->start();
        // Only closes dated today count, including one whose id is numeric.
        QCOMPARE(p->closed(), QSet<QString>({"today", "7"}));
        QCOMPARE(ids(p->top()), QStringList({"yesterday"}));
        m_server->release();
    }

    void startsOnceAndDownloadsForTheStoredLanguage()
    {
        m_store->setValue("app_lang", "hi");
        serve({{"ok", true}, {"items", QJsonArray{place("x", "top", {{"title", "नमस्ते"}})}}});
        auto p = places();
        QSignalSpy items(p.get(), &VonuPlaces::itemsChanged);
        p->start();
        // A second start makes no second download, so the count stays at 1.
        p->start();
        QTRY_COMPARE(ids(p->top()), QStringList({"x"}));
        QCOMPARE(m_server->count("GET", "/api/v1/apps/placements"), 1);
        const FakeServer::Request request = m_server->last();
        // The request names the app and the stored language.
        QCOMPARE(request.rawQuery, QString("app=lumbrel&lang=hi"));
        // A plain request: the session's cookie never goes with it.
        QVERIFY(request.header("cookie").isEmpty());
        QVERIFY(p->started());

        // The next start shows the stored list at once, before any reply.
        m_server->hold("GET", "/api/v1/apps/placements");
        auto next = places();
        next->start();
        // The next instance shows the list the download stored under the hi key, text unchanged.
        QCOMPARE(next->top().value(0).toMap().value("title").toString(), QString("नमस्ते"));
        m_server->release();
    }

    void refreshOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("stored");
        const QString before = R"([{"id":"old","pos":"top"}])";
        // ok true with an items array replaces both the shown and the stored list; the stored text
        // keeps the non-object entry, which shows nothing.
        QTest::newRow("a new list") << 200 << QByteArray(R"({"ok":true,"items":[{"id":"new","pos":"top"},3]})")
                                    << QStringList{"new"} << R"([{"id":"new","pos":"top"},3])";
        // A reply without items clears the list and stores null.
        QTest::newRow("no items clears") << 200 << QByteArray(R"({"ok":true})") << QStringList{} << "null";
        // Non-array items also show nothing, while the stored text keeps the object as sent.
        QTest::newRow("items not a list clears") << 200 << QByteArray(R"({"ok":true,"items":{"id":"x"}})")
                                                 << QStringList{} << R"({"id":"x"})";
        // ok must be the boolean true; 1, a failure status or a non-JSON body all keep the old
        // list and the stored text.
        QTest::newRow("ok not true") << 200 << QByteArray(R"({"ok":1,"items":[]})") << QStringList{"old"} << before;
        QTest::newRow("a failure status") << 500 << QByteArray(R"({"ok":true,"items":[]})") << QStringList{"old"}
                                          << before;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QStringList{"old"} << before;
    }
    void refreshOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, shown);
        QFETCH(QString, stored);
        m_store->setValue("vonu.places.en", R"([{"id":"old","pos":"top"}])");
        // The start's own download fails and changes nothing.
        m_server->on("GET", "/api/v1/apps/placements", {503, "{}"});
        auto p = places();
        p->start();
        // Waits until the start's failed download is answered before changing the reply, so only
        // the refresh sees the new one.
        QTRY_COMPARE(m_server->count("GET", "/api/v1/apps/placements"), 1);
        m_server->on("GET", "/api/v1/apps/placements", {status, body});
        await(p->refresh("en"));
        QCOMPARE(ids(p->top()), shown);
        QCOMPARE(m_store->text("vonu.places.en"), std::optional<QString>(stored));
    }

    void clearedListStaysClearedAtNextStart()
    {
        serve({{"ok", true}});
        auto p = places();
        // The refresh stores null, which the next start must read as an empty list.
        await(p->refresh("en"));
        m_server->hold("GET", "/api/v1/apps/placements");
        auto next = places();
        next->start();
        QVERIFY(next->items().isEmpty());
        m_server->release();
    }

    void unreachableServerKeepsTheStoredList()
    {
        m_store->setValue("vonu.places.en", R"([{"id":"old","pos":"bottom"}])");
        // This origin is expected to be unreachable, so both the start and the refresh fail and
        // leave the stored list in place.
        auto p = places(QStringLiteral("http://127.0.0.1:1"));
        p->start();
        await(p->refresh("en"));
        QCOMPARE(ids(p->bottom()), QStringList({"old"}));
    }

    void opensOnlyItsSchemes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://lumbrel.in/x?y=1" << "https://lumbrel.in/x?y=1";
        // Spaces are trimmed; http, https, tel and mailto open.
        QTest::newRow("http with spaces around") << "  http://lumbrel.in  " << "http://lumbrel.in";
        QTest::newRow("the dialler") << "tel:+911234567890" << "tel:+911234567890";
        QTest::newRow("mail") << "mailto:help@lumbrel.in" << "mailto:help@lumbrel.in";
        // Other schemes, no scheme, empty input, and a web address without a host reach the
        // launcher not at all.
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("a file") << "file:///etc/passwd" << "";
        QTest::newRow("no scheme") << "lumbrel.in" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("a web address without a host") << "https:///x" << "";
    }
    void opensOnlyItsSchemes()
    {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        auto p = places();
        p->open(address);
        // An open records at most one URL, and a rejected address leaves the record empty.
        QCOMPARE(m_launcher.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    }
};

QTEST_GUILESS_MAIN(VonuPlacesTest)
#include "vonu_places_test.moc"
