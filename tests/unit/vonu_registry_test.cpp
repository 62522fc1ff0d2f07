/*
 * Exercises VonuRegistry against a FakeServer and a KeyValueStore kept in an isolated home folder.
 * Each test serves a catalogue body at the fixed JSON path and drives refreshVonuRegistry or
 * ensureVonuRegistry. It then checks the resulting app list, the version counter, the stored copy
 * and how many downloads reached the server. init builds a fresh home, server, store and registry
 * for every test function, so no state carries between tests. The helpers in the anonymous
 * namespace build catalogue JSON and reduce app lists to their ids for comparison.
 */
#include "fake_server.h"
#include "link/vonu_http.h"
#include "link/vonu_registry.h"
#include "store/key_value_store.h"
#include "test_helpers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Serialises compactly because validation expects the store to hold exactly these bytes after an
// accepted refresh.
QByteArray catalogue(const QJsonArray& apps)
{
    return QJsonDocument(QJsonObject{{"apps", apps}}).toJson(QJsonDocument::Compact);
}

// The id and the upper-cased name are inserted after extra's own keys, so they override any id or
// name passed in extra.
QJsonObject app(const QString& id, QJsonObject extra = {})
{
    extra.insert("id", id);
    extra.insert("name", id.toUpper());
    return extra;
}

// Keeps the registry's order, so the comparisons also check the order in which apps come back.
QStringList ids(const QList<VonuApp>& apps)
{
    QStringList out;
    for (const auto& one : apps)
        out.append(one.id);
    return out;
}

} // namespace

class VonuRegistryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<IsolatedHome> m_home;
    std::unique_ptr<FakeServer> m_server;
    // Shared with the registry, which keeps the accepted catalogue text under
    // VonuRegistry::storeKey; tests seed or inspect that key directly.
    std::shared_ptr<KeyValueStore> m_store;
    std::unique_ptr<VonuRegistry> m_registry;

    // Counts only requests the server has seen for the catalogue path, which is how the tests tell
    // a remembered result from a new download.
    int downloads() const { return m_server->count("GET", "/static/vonu-apps.json"); }
    // Called again mid-test to change what later catalogue requests get, as withoutForce does
    // after its failed first round.
    void serve(const QByteArray& body, int status = 200)
    {
        m_server->on("GET", "/static/vonu-apps.json", {status, body});
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<IsolatedHome>();
        m_server = std::make_unique<FakeServer>();
        m_store = std::make_shared<KeyValueStore>(m_home->path() + "/store.json");
        // A new registry per test starts at version 0 with the built-in list, which the rejected
        // rows of validation compare against.
        m_registry = std::make_unique<VonuRegistry>(m_server->origin(), m_store, nullptr);
    }
    void cleanup()
    {
        // The registry goes first so that any download it still has open ends before the server it
        // talks to is destroyed.
        m_registry.reset();
        m_server.reset();
    }

    // What a downloaded catalogue becomes: rejected ones change nothing.
    void validation_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("applied"); // empty: rejected

        const QJsonArray two{app("notes"), app("mail")};
        // An accepted catalogue without this app's own id gets "lumbrel" appended after the served
        // entries, in served order.
        QTest::newRow("two others: this app's own entry is added")
            << catalogue(two) << QStringList{"notes", "mail", "lumbrel"};
        QTest::newRow("this app listed: nothing added")
            << catalogue({app("mail"), app("lumbrel")}) << QStringList{"mail", "lumbrel"};
        // A catalogue with a single entry is rejected even though the entry itself is well formed.
        QTest::newRow("one app") << catalogue({app("mail")}) << QStringList{};
        // One bad element rejects the whole catalogue; the valid entries around it are not kept
        // either.
        QTest::newRow("an element that is not an object") << catalogue({app("mail"), app("notes"), 3}) << QStringList{};
        // The platform blocks and about_t must be JSON objects; text, a number or a list in any of
        // them rejects the catalogue.
        QTest::newRow("windows block is text")
            << catalogue({app("mail", {{"windows", "x"}}), app("notes")}) << QStringList{};
        QTest::newRow("linux block is a number")
            << catalogue({app("mail", {{"linux", 3}}), app("notes")}) << QStringList{};
        QTest::newRow("android block is a list")
            << catalogue({app("mail", {{"android", QJsonArray{}}}), app("notes")}) << QStringList{};
        QTest::newRow("about_t is text") << catalogue({app("mail", {{"about_t", "x"}}), app("notes")}) << QStringList{};
        QTest::newRow("apps is an object") << QByteArray(R"({"apps":{"a":{}}})") << QStringList{};
        QTest::newRow("no apps") << QByteArray(R"({"list":[]})") << QStringList{};
        QTest::newRow("a list, not an object") << QByteArray("[]") << QStringList{};
        QTest::newRow("not JSON") << QByteArray("{\"apps\": [") << QStringList{};
    }
    void validation()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, applied);
        serve(body);
        // The awaited task yields whether the downloaded body was accepted.
        const bool accepted = await(m_registry->refreshVonuRegistry());
        QCOMPARE(accepted, !applied.isEmpty());
        // version counts accepted catalogues, so it moves from 0 to 1 only on acceptance.
        QCOMPARE(m_registry->version(), accepted ? 1 : 0);
        QCOMPARE(ids(m_registry->vonuApps()), accepted ? applied : ids(vonuBuiltInApps()));
        // The raw body is stored only when accepted; a rejected body leaves the key unset rather
        // than writing an empty value.
        QCOMPARE(m_store->text(VonuRegistry::storeKey), accepted ? std::optional(QString::fromUtf8(body)) : std::nullopt);
    }

    void entriesAreReadWithTheirDefaults()
    {
        // "games" is not a section the registry keeps, so notes falls back to general and
        // vonujyotish to occult (see sectionOf below). The third entry has no id and a numeric
        // name, which become the texts "null" and "7".
        serve(catalogue({app("notes", {{"section", "games"}, {"about_t", QJsonObject{{"hi", 5}}}}),
                         app("vonujyotish", {{"section", "games"}, {"web", "stars"}}),
                         QJsonObject{{"name", 7}, {"section", "business"}, {"windows", QJsonObject{{"build", 9}}}}}));
        QVERIFY(await(m_registry->refreshVonuRegistry()));
        const auto apps = m_registry->vonuApps();
        QCOMPARE(apps[0].section, "general");
        // With no "web" field the URL path uses the id; vonujyotish's "web" value replaces it
        // below.
        QCOMPARE(apps[0].webUrl("https://o.example"), "https://o.example/static/notes/");
        // Non-text values inside about_t are turned into text: 5 becomes "5".
        QCOMPARE(apps[0].aboutByLang.value("hi"), "5");
        QCOMPARE(apps[0].emoji, "");
        QCOMPARE(apps[1].section, "occult");
        QCOMPARE(apps[1].webUrl("https://o.example"), "https://o.example/static/stars/");
        QCOMPARE(apps[2].id, "null");
        QCOMPARE(apps[2].name, "7");
        QCOMPARE(apps[2].section, "business");
        // A platform block present in the entry makes that platform's field set; a missing block
        // leaves it empty.
        QVERIFY(apps[2].windows && !apps[2].android);
        QCOMPARE(m_registry->vonuAppById("vonujyotish")->web, "stars");
        QVERIFY(!m_registry->vonuAppById("nothing"));
    }

    // The two overlapping calls share one request, and the later unforced call reuses the failed
    // result without asking again, even though the server now has a good catalogue.
    void withoutForceTheCatalogueIsAskedForOncePerRun()
    {
        serve("oops", 500);
        auto first = m_registry->refreshVonuRegistry();
        auto second = m_registry->refreshVonuRegistry();
        QCOMPARE(await(std::move(first)), false);
        QCOMPARE(await(std::move(second)), false);
        serve(catalogue({app("notes"), app("mail")}));
        QCOMPARE(await(m_registry->refreshVonuRegistry()), false);
        QCOMPARE(downloads(), 1);
        // Force asks again, and its result is remembered for later callers.
        QCOMPARE(await(m_registry->refreshVonuRegistry(true)), true);
        QCOMPARE(await(m_registry->refreshVonuRegistry()), true);
        QCOMPARE(downloads(), 2);
    }

    // The query is "t=" followed by whole minutes since the epoch, so requests within the same
    // minute share one address.
    void theAddressChangesOnceAMinuteAndCarriesNoCookie()
    {
        serve(catalogue({app("notes"), app("mail")}));
        const qint64 before = QDateTime::currentSecsSinceEpoch() / 60;
        await(m_registry->refreshVonuRegistry(true));
        await(m_registry->refreshVonuRegistry(true));
        const qint64 after = QDateTime::currentSecsSinceEpoch() / 60;
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 2);
        // mid(2) skips the "t=" prefix before reading the minute count.
        const qint64 stamp = requests[0].rawQuery.mid(2).toLongLong();
        QVERIFY(requests[0].rawQuery.startsWith("t="));
        QVERIFY(stamp >= before && stamp <= after);
        // Equal addresses are only required when the clock did not cross a minute between the two
        // fetches, which keeps the test from failing at a minute boundary.
        if (before == after)
            QCOMPARE(requests[1].rawQuery, requests[0].rawQuery);
        QVERIFY(requests[0].header("cookie").isEmpty());
    }

    // vonuGet gives an empty result once the 300 ms limit passes without a reply; release lets the
    // held request finish so the server can shut down.
    void aReplyLaterThanTheLimitIsGivenUpOn()
    {
        m_server->hold("GET", "/slow");
        QNetworkAccessManager network;
        const auto body = await(vonuGet(&network, QUrl(m_server->origin() + "/slow"), 300ms));
        QVERIFY(!body);
        m_server->release();
    }

    // The QTRY waits until the request has reached the server, so the reset happens mid-download
    // rather than before it starts.
    void aDownloadInFlightEndsWhenItsRegistryGoes()
    {
        m_server->hold("GET", "/static/vonu-apps.json");
        auto refresh = m_registry->refreshVonuRegistry(true);
        QTRY_COMPARE(downloads(), 1);
        m_registry.reset();
        // Nothing is left waiting for a reply that went with the registry.
        QTRY_VERIFY(refresh.isReady());
        // The abandoned refresh reports false instead of leaving its caller waiting.
        QCOMPARE(await(std::move(refresh)), false);
        m_server->release();
    }

    // Both overlapping ensure calls are satisfied by one read of the stored copy (version 1).
    // Exactly one background download follows it (version 2). A later ensure triggers no further
    // download.
    void theStoredCopyIsReadOnceThenRefreshed()
    {
        m_store->setValue(VonuRegistry::storeKey, QString::fromUtf8(catalogue({app("a"), app("b")})));
        serve(catalogue({app("c"), app("d")}));
        auto first = m_registry->ensureVonuRegistry();
        auto second = m_registry->ensureVonuRegistry();
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(m_registry->version(), 1);
        QCOMPARE(ids(m_registry->vonuApps()), (QStringList{"a", "b", "lumbrel"}));
        // The background refresh follows the read, once.
        QTRY_COMPARE(m_registry->version(), 2);
        QCOMPARE(ids(m_registry->vonuApps()), (QStringList{"c", "d", "lumbrel"}));
        await(m_registry->ensureVonuRegistry());
        QCOMPARE(downloads(), 1);
    }

    // A stored copy that does not parse and a failed download together leave the 21 built-in apps
    // and version 0.
    void aBrokenStoredCopyLeavesTheBuiltInList()
    {
        m_store->setValue(VonuRegistry::storeKey, QString("{broken"));
        serve("", 404);
        await(m_registry->ensureVonuRegistry());
        QCOMPARE(m_registry->vonuApps().size(), 21);
        QCOMPARE(m_registry->version(), 0);
    }

    // The input begins with the vaastu app, yet the groups come out as general, occult, vaastu, so
    // the section order is fixed rather than taken from the input. Members keep their input order,
    // and sections with no members are left out.
    void sectionsKeepTheirOrderAndLeaveOutEmptyOnes()
    {
        QList<VonuApp> apps;
        for (const char* id : {"vonuvaastu", "vonunotes", "vonujyotish", "vonucalc"})
            apps.append(*std::find_if(vonuBuiltInApps().begin(), vonuBuiltInApps().end(),
                                      [id](const VonuApp& a) { return a.id == id; }));
        const auto groups = vonuBySection(apps);
        QStringList seen;
        for (const auto& [section, members] : groups)
            seen.append(section.id + ":" + ids(members).join(","));
        QCOMPARE(seen, (QStringList{"general:vonunotes,vonucalc", "occult:vonujyotish", "vaastu:vonuvaastu"}));
        // sectionOf returns the given section when it is a known one. Otherwise it returns the
        // app's built-in section, and "general" for an unknown app.
        QCOMPARE(sectionOf("vonukhata", "nope"), "business");
        QCOMPARE(sectionOf("unknown", "nope"), "general");
        QCOMPARE(sectionOf("vonukhata", "social"), "social");
        QCOMPARE(vonuBuiltInApps().size(), 21);
    }
};

// The registry tests need no widgets, so they run under a core application.
QTEST_GUILESS_MAIN(VonuRegistryTest)
#include "vonu_registry_test.moc"
