/*
 * Tests downloading of remote content files: choosing which manifest entries to fetch, refusing
 * names that leave the content folder, and a full refresh against a fake server. init gives each
 * test a new home folder, server and store. offer registers a file's reply and its manifest entry,
 * publish serves the manifest, and held reads back the versions recorded after a refresh.
 * refreshVonuContent fetches the manifest, downloads the chosen files into the folder and records
 * each stored file's version under versionsKey.
 */
#include "api/json.h"
#include "fake_server.h"
#include "link/vonu_content.h"
#include "link/vonu_update.h"
#include "store/key_value_store.h"
#include "test_helpers.h"

#include <QCborValue>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

QCborMap manifestOf(const QJsonObject& files)
{
    // Wraps the entries as the files member and converts them to CBOR, the form vonuContentToFetch
    // takes.
    return QCborValue::fromJsonValue(QJsonObject{{"files", files}}).toMap();
}

QString read(const QString& path)
{
    QFile file(path);
    // A missing file reads as (none), so a failed comparison shows the absence instead of an empty
    // string.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("(none)");
}

} // namespace

class VonuContentTest : public QObject {
    Q_OBJECT

    std::unique_ptr<IsolatedHome> m_home;
    std::unique_ptr<FakeServer> m_server;
    std::shared_ptr<KeyValueStore> m_store;
    QString m_folder;

    // Serves one file under the content folder and names it in `files`.
    void offer(QJsonObject& files, const QString& name, const QByteArray& body, qint64 version,
               qint64 bytes = -1)
    {
        // Paths are numbered by how many entries were offered before, so the first offer is
        // files/0.json and the second files/1.json. Tests that check a numbered path rely on this
        // order.
        const QString path = "files/" + QString::number(files.size()) + ".json";
        m_server->on("GET", "/static/app-content/lumbrel/" + path, {200, body});
        // bytes defaults to the body's real length. Passing another value declares a size that the
        // body does not match.
        files.insert(name, QJsonObject{{"path", path}, {"v", version}, {"bytes", bytes < 0 ? body.size() : bytes}});
    }
    void publish(const QJsonObject& files)
    {
        m_server->on("GET", "/static/app-content/lumbrel/manifest.json",
                     {200, QJsonDocument(QJsonObject{{"files", files}}).toJson()});
    }
    QJsonObject held() const
    {
        return QJsonDocument::fromJson(m_store->text(VonuContent::versionsKey).value_or("{}").toUtf8()).object();
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<IsolatedHome>();
        m_server = std::make_unique<FakeServer>();
        m_store = std::make_shared<KeyValueStore>(m_home->path() + "/store.json");
        m_folder = m_home->path() + "/app/vonu_content";
    }

    void toFetch_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<qint64>("held");
        QTest::addColumn<bool>("fetched");
        // A file is fetched only when its v is above both the app build and the held version. Its
        // min_build, if given, must not be above the app build.
        QTest::newRow("newer than build and held") << QJsonObject{{"v", appBuild + 1}} << qint64(0) << true;
        QTest::newRow("as old as this build") << QJsonObject{{"v", appBuild}} << qint64(0) << false;
        QTest::newRow("already held") << QJsonObject{{"v", appBuild + 5}} << appBuild + 5 << false;
        QTest::newRow("older than held") << QJsonObject{{"v", appBuild + 5}} << appBuild + 9 << false;
        QTest::newRow("for a later build") << QJsonObject{{"v", appBuild + 5}, {"min_build", appBuild + 1}} << qint64(0) << false;
        QTest::newRow("for this build") << QJsonObject{{"v", appBuild + 5}, {"min_build", appBuild}} << qint64(0) << true;
        QTest::newRow("no version") << QJsonObject{} << qint64(0) << false;
        QTest::newRow("fractional version") << QJsonObject{{"v", appBuild + 1.5}} << appBuild << true;
    }
    void toFetch()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(qint64, held);
        QFETCH(bool, fetched);
        // The second manifest entry is a number, not an object, and every row expects it to be
        // skipped without error.
        const auto names = vonuContentToFetch(manifestOf({{"a.json", entry}, {"skip", 3}}), {{"a.json", held}});
        QCOMPARE(names, fetched ? QStringList{"a.json"} : QStringList{});
    }

    void toFetchGoesByNameAndRefusesNonNumbers()
    {
        const QCborMap manifest = json::parse(
            QString(R"({"files":{"z.json":{"v":%1},"a.json":{"v":%1}}})").arg(appBuild + 1).toUtf8())->toMap();
        // The result is sorted by name, whatever order the manifest lists.
        QCOMPARE(vonuContentToFetch(manifest, {}), (QStringList{"a.json", "z.json"}));
        QVERIFY(vonuContentToFetch(manifestOf({}), {}).isEmpty());
        // A version given as text, or a min_build that is not a number, throws instead of being
        // skipped.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 vonuContentToFetch(manifestOf({{"a", QJsonObject{{"v", "9"}}}}), {}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 vonuContentToFetch(manifestOf({{"a", QJsonObject{{"v", appBuild + 1}, {"min_build", true}}}}), {}));
    }

    void namesThatLeaveTheFolderAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        QTest::newRow("plain") << "tips.json" << true;
        QTest::newRow("in a folder") << "help/topics.json" << true;
        // Two dots inside a name are allowed. Only a whole .. segment, with either kind of slash,
        // counts as leaving the folder.
        QTest::newRow("dots inside a name") << "a..b.json" << true;
        QTest::newRow("parent") << "../x.json" << false;
        QTest::newRow("parent in the middle") << "help/../../x.json" << false;
        QTest::newRow("parent with backslashes") << "help\\..\\..\\x.json" << false;
        QTest::newRow("absolute") << "/etc/x.json" << false;
        QTest::newRow("drive") << "C:\\x.json" << false;
        QTest::newRow("empty") << "" << false;
    }
    void namesThatLeaveTheFolderAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, kept);
        QCOMPARE(isVonuContentName(name), kept);
    }

    void syncStoresOnlyWhatIsNewAndWhole()
    {
        m_store->setValue(VonuContent::versionsKey, QString(R"({"held.json":%1})").arg(appBuild + 7));
        QJsonObject files;
        offer(files, "help/topics.json", R"({"topics":[]})", appBuild + 3);
        offer(files, "held.json", R"({"old":true})", appBuild + 7);
        // short.json declares 8 bytes but its body has 7, so it is not stored. bad.json is not
        // JSON, so it is not stored either.
        offer(files, "short.json", R"({"a":1})", appBuild + 3, 8);
        offer(files, "bad.json", "{not json", appBuild + 3);
        offer(files, "../escape.json", R"({"x":1})", appBuild + 3);
        offer(files, "tips.json", R"(["a"])", appBuild + 4);
        publish(files);
        VonuContent content(m_server->origin(), m_store, m_folder);
        QSignalSpy raised(&content, &VonuContent::versionChanged);

        // Two refreshes started together share one manifest request. A third refresh after both
        // finished does not fetch the manifest again, and all three report 2 files stored.
        auto first = content.refreshVonuContent();
        auto second = content.refreshVonuContent();
        QCOMPARE(await(std::move(first)), 2);
        QCOMPARE(await(std::move(second)), 2);
        QCOMPARE(await(content.refreshVonuContent()), 2);
        QCOMPARE(m_server->count("GET", "/static/app-content/lumbrel/manifest.json"), 1);
        // The signal fires once, and version() reaches 1 even though three refreshes completed.
        QCOMPARE(raised.size(), 1);
        QCOMPARE(content.version(), 1);

        QCOMPARE(read(m_folder + "/help/topics.json"), R"({"topics":[]})");
        QCOMPARE(read(m_folder + "/tips.json"), R"(["a"])");
        // The file named outside the folder was never asked for nor written.
        QCOMPARE(m_server->count("GET", "/static/app-content/lumbrel/files/4.json"), 0);
        QVERIFY(!QFile::exists(m_folder + "/../escape.json"));
        // files/1.json is held.json, whose offered version equals the held one, so it is never
        // requested.
        QCOMPARE(m_server->count("GET", "/static/app-content/lumbrel/files/1.json"), 0);
        QStringList written;
        QDirIterator it(m_folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            written.append(QDir(m_folder).relativeFilePath(it.next()));
        written.sort();
        QCOMPARE(written, (QStringList{"help/topics.json", "tips.json"}));
        // The stored versions keep the earlier held.json entry and add only the two files written.
        QCOMPARE(held(), (QJsonObject{{"held.json", appBuild + 7}, {"help/topics.json", appBuild + 3},
                                      {"tips.json", appBuild + 4}}));
        QVERIFY(m_server->last("GET", "/static/app-content/lumbrel/manifest.json").rawQuery.startsWith("t="));
    }

    void aNewerVersionReplacesTheFileAndAFailedOneKeepsIt()
    {
        m_store->setValue(VonuContent::versionsKey, QString(R"({"a.json":%1,"b.json":%1})").arg(appBuild + 1));
        QDir().mkpath(m_folder);
        for (const char* name : {"a.json", "b.json"}) {
            QFile old(m_folder + "/" + name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("\"old\"");
        }
        QJsonObject files;
        offer(files, "a.json", "\"new\"", appBuild + 2);
        offer(files, "b.json", "\"new\"", appBuild + 2);
        // Registered after offer, this 404 replaces the reply for b.json.
        m_server->on("GET", "/static/app-content/lumbrel/files/1.json", {404, "{}"});
        publish(files);
        VonuContent content(m_server->origin(), m_store, m_folder);
        QCOMPARE(await(content.refreshVonuContent()), 1);
        QCOMPARE(read(m_folder + "/a.json"), "\"new\"");
        QCOMPARE(read(m_folder + "/b.json"), "\"old\"");
        QVERIFY(!QFile::exists(m_folder + "/a.json.part"));
        // The failed download of b.json keeps both its old contents and its older version in the
        // store.
        QCOMPARE(held(), (QJsonObject{{"a.json", appBuild + 2}, {"b.json", appBuild + 1}}));
    }

    void aBadManifestStoresNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error status") << 500 << QByteArray("{}");
        QTest::newRow("not an object") << 200 << QByteArray("[1]");
        QTest::newRow("a version as text")
            << 200 << QString(R"({"files":{"a.json":{"path":"a","v":"%1","bytes":2}}})").arg(appBuild + 1).toUtf8();
    }
    void aBadManifestStoresNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->on("GET", "/static/app-content/lumbrel/manifest.json", {status, body});
        VonuContent content(m_server->origin(), m_store, m_folder);
        QCOMPARE(await(content.refreshVonuContent()), 0);
        // In every row only the manifest is requested and the refresh reports 0 files; a text
        // version rejects the whole manifest.
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(content.version(), 0);
    }
};

QTEST_GUILESS_MAIN(VonuContentTest)
#include "vonu_content_test.moc"
