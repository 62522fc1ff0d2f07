/*
 * Tests the free functions behind updates: vonuOffer decides whether a catalogue entry offers a
 * newer build, and vonuDownloadArchive fetches an archive into a folder. vonuArchiveName derives a
 * file name from a URL, and vonuApplyScript writes the PowerShell script that installs an archive.
 * Each test gets a fresh isolated home and fake server; downloads share one QNetworkAccessManager
 * and use the test key's public half. The download table pins down, for each starting folder and
 * server reply, the file left behind, the request count, the error text and the progress reports.
 */
#include "fake_server.h"
#include "link/vonu_apply_script.h"
#include "link/vonu_update.h"
#include "release_signing.h"
#include "test_helpers.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Digests and signatures in these tests are computed from these exact bytes.
const QByteArray archive = QByteArray("PK\x03\x04 a release of lumbrel ").repeated(3000);

// Builds the entry through VonuApp::fromJson from a CBOR map, with the release block under the
// given platform key.
VonuApp appWith(const QString& platform, const QJsonObject& block)
{
    return VonuApp::fromJson(QCborValue::fromJsonValue(QJsonObject{{"id", "lumbrel"}, {"name", "Lumbrel"},
                                                                   {platform, block}}).toMap());
}

QStringList filesIn(const QString& folder)
{
    // Hidden files are listed too, and sorting by name makes the expected lists exact, so leftover
    // partial files show up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class VonuUpdateTest : public QObject {
    Q_OBJECT

    TestReleaseKey m_key;
    std::unique_ptr<IsolatedHome> m_home;
    std::unique_ptr<FakeServer> m_server;
    QNetworkAccessManager m_network;

    QString folder() const { return m_home->path() + "/updates"; }
    // The digest is taken from published and the signature from signedBytes. Both default to the
    // archive, giving a valid update; rows vary one of them to break one check at a time. A size
    // of 0 stands for an unknown size in the download rows.
    VonuUpdate update(qint64 size, const QByteArray& published = archive, const QByteArray& signedBytes = archive) const
    {
        VonuUpdate update;
        update.app.id = "lumbrel";
        update.build = appBuild + 1;
        update.size = size;
        update.zip = m_server->origin() + "/r/lumbrel-2.zip";
        update.digest = TestReleaseKey::digestHex(published);
        update.sig = m_key.sign(signedBytes);
        return update;
    }
    QCoro::Task<QString> download(VonuUpdate update, VonuDownloadLimits limits = {},
                                  std::function<void(double)> progress = {})
    {
        return vonuDownloadArchive(&m_network, std::move(update), folder(), m_key.publicKey(), limits,
                                   std::move(progress));
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<IsolatedHome>();
        m_server = std::make_unique<FakeServer>();
    }
    // Only the server needs shutting down here; the home folder is replaced in init.
    void cleanup() { m_server.reset(); }

    void offerRule_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QJsonObject>("block");
        QTest::addColumn<qint64>("offered"); // the build on offer; 0 for none

        const QString own = vonuReleasePlatform;
        const QString other = own == "windows" ? "linux" : "windows";
        // The base block offers appBuild + 1; with and without return copies with one key replaced
        // or removed, so newer itself never changes.
        const QJsonObject newer{{"build", appBuild + 1}, {"zip", "https://o.example/lumbrel-2.zip"}, {"size", 10}};
        auto with = [&newer](const char* key, const QJsonValue& value) {
            QJsonObject block = newer;
            block.insert(key, value);
            return block;
        };
        auto without = [&newer](const char* key) {
            QJsonObject block = newer;
            block.remove(key);
            return block;
        };
        QTest::newRow("one build newer") << own << newer << appBuild + 1;
        QTest::newRow("the same build") << own << with("build", appBuild) << qint64(0);
        QTest::newRow("an older build") << own << with("build", appBuild - 5) << qint64(0);
        // A fractional build is cut down to a whole number: appBuild + 1.9 becomes appBuild + 1,
        // which is still newer.
        QTest::newRow("a fraction is truncated") << own << with("build", appBuild + 1.9) << appBuild + 1;
        QTest::newRow("no zip") << own << without("zip") << qint64(0);
        QTest::newRow("an empty zip") << own << with("zip", "") << qint64(0);
        QTest::newRow("a zip that is not text") << own << with("zip", 5) << qint64(0);
        QTest::newRow("no build") << own << without("build") << qint64(0);
        // The build must be a JSON number; the same digits as text are refused.
        QTest::newRow("a build that is not a number") << own << with("build", "491519") << qint64(0);
        QTest::newRow("a size that is not a number") << own << with("size", "10") << qint64(0);
        // Size is optional, but when present it must be a number.
        QTest::newRow("no size") << own << without("size") << appBuild + 1;
        // A release listed only under the other platform's key is not offered.
        QTest::newRow("only the other platform's release") << other << newer << qint64(0);
    }
    void offerRule()
    {
        QFETCH(QString, platform);
        QFETCH(QJsonObject, block);
        QFETCH(qint64, offered);
        // The second argument is the running build; an offer exists only when the entry's build is
        // greater.
        const auto offer = vonuOffer(appWith(platform, block), appBuild);
        QCOMPARE(offer ? offer->build : 0, offered);
    }

    void anOfferCarriesTheArchiveAndItsSignature()
    {
        const auto offer = vonuOffer(appWith(vonuReleasePlatform, {{"build", appBuild + 1}, {"size", 12.7},
                                                                   {"zip", "https://o.example/lumbrel-2.zip"},
                                                                   {"sha256", "ab12"}, {"sig", "c2ln"}}),
                                     appBuild);
        QVERIFY(offer);
        // The size is truncated as well: 12.7 becomes 12.
        QCOMPARE(offer->size, 12);
        QCOMPARE(offer->zip, "https://o.example/lumbrel-2.zip");
        QCOMPARE(offer->digest, "ab12");
        QCOMPARE(offer->sig, "c2ln");
        // The entry's id is this app's own, so the offer counts as self, and it carries no install
        // step.
        QVERIFY(offer->isSelf() && !offer->install);
    }

    // Each download starts with or without the archive in the folder and
    // ends with a trusted archive there, or with nothing of it at all.
    void download_data()
    {
        // existing is what lies at the target before the download; served is what the server
        // sends, which can differ from the published bytes.
        QTest::addColumn<QByteArray>("existing"); // empty: none
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QByteArray>("published"); // whose digest the catalogue gives
        QTest::addColumn<QByteArray>("signedBytes"); // whose digest the catalogue's signature covers
        QTest::addColumn<QString>("failure"); // empty: the archive is had
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("progress"); // the last report is 1

        const qint64 n = archive.size();
        QByteArray tampered = archive;
        // One changed byte keeps the size equal, so only the digest check can tell this file from
        // the archive.
        tampered[100] = 'X';
        const QByteArray other = "another archive";
        QTest::newRow("a new archive") << QByteArray() << n << archive << 200 << false << archive << archive
                                       << QString() << 1 << true;
        QTest::newRow("a complete archive is there") << archive << n << archive << 200 << false << archive
                                                     << archive << QString() << 0 << false;
        // A file already there that verifies is used without a request and without progress
        // reports, whether the size is known or 0.
        QTest::newRow("size unknown: the archive there is used") << archive << qint64(0) << archive << 200 << false
                                                                 << archive << archive << QString() << 0 << false;
        QTest::newRow("a file there that is not the archive") << tampered << n << archive << 200 << false << archive
                                                              << archive << QString() << 1 << true;
        // Without a Content-Length, progress is measured against the catalogue size; with neither,
        // no report reaches 1.
        QTest::newRow("no content length: measured by the catalogue size")
            << QByteArray() << n << archive << 200 << true << archive << archive << QString() << 1 << true;
        QTest::newRow("neither content length nor size: no progress")
            << QByteArray() << qint64(0) << archive << 200 << true << archive << archive << QString() << 1 << false;
        // Seven missing bytes fail as "incomplete download" before any trust check.
        QTest::newRow("a short archive") << QByteArray() << n << archive.left(n - 7) << 200 << false << archive
                                         << archive << "incomplete download" << 1 << true;
        // The next three rows break the digest, the signature and the served bytes in turn, and
        // each fails as "archive not trusted".
        QTest::newRow("a digest of something else") << QByteArray() << n << archive << 200 << false << other
                                                     << other << "archive not trusted" << 1 << true;
        QTest::newRow("the archive's digest, signed for another") << QByteArray() << n << archive << 200 << false
                                                                  << archive << other << "archive not trusted" << 1
                                                                  << true;
        QTest::newRow("a changed archive under the published digest") << QByteArray() << n << tampered << 200 << false
                                                                      << archive << archive << "archive not trusted"
                                                                      << 1 << true;
        QTest::newRow("not found") << QByteArray() << n << QByteArray("gone") << 404 << false << archive << archive
                                   << "HTTP 404" << 1 << false;
    }
    void download()
    {
        QFETCH(QByteArray, existing);
        QFETCH(qint64, size);
        QFETCH(QByteArray, served);
        QFETCH(int, status);
        QFETCH(bool, chunked);
        QFETCH(QByteArray, published);
        QFETCH(QByteArray, signedBytes);
        QFETCH(QString, failure);
        QFETCH(int, requests);
        QFETCH(bool, progress);

        const QString target = folder() + "/lumbrel-2.zip";
        if (!existing.isEmpty())
            writeFile(target, existing);
        // chunked makes the fake server leave out the Content-Length.
        FakeServer::Reply reply{status, served, "application/octet-stream"};
        reply.chunked = chunked;
        m_server->on("GET", "/r/lumbrel-2.zip", reply);
        QList<double> reports;
        QString error;
        // Download failures arrive as VonuDownloadError, whose text is compared with the row's
        // failure column.
        try {
            QCOMPARE(await(download(update(size, published, signedBytes), {},
                                    [&reports](double fraction) { reports.append(fraction); })),
                     target);
        } catch (const VonuDownloadError& e) {
            error = QString::fromStdString(e.what());
        }
        QCOMPARE(error, failure);
        QCOMPARE(m_server->count("GET", "/r/lumbrel-2.zip"), requests);
        // On success only the archive remains; on any failure nothing of it is left, not even a
        // partial file.
        QCOMPARE(filesIn(folder()), failure.isEmpty() ? QStringList{"lumbrel-2.zip"} : QStringList{});
        if (failure.isEmpty()) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), archive);
        }
        QCOMPARE(!reports.isEmpty() && reports.last() == 1.0, progress);
        // Progress reports never go down.
        QVERIFY(std::is_sorted(reports.begin(), reports.end()));
    }

    void aSignatureByAnotherKeyIsRefused()
    {
        m_server->on("GET", "/r/lumbrel-2.zip", {200, archive, "application/octet-stream"});
        auto forged = update(archive.size());
        // A key built from another seed signs the right bytes, yet the signature is refused and
        // nothing stays in the folder.
        forged.sig = TestReleaseKey('x').sign(archive);
        QVERIFY_THROWS_EXCEPTION(VonuDownloadError, await(download(forged)));
        QCOMPARE(filesIn(folder()), QStringList{});
    }

    // For this app, archives, their .part and .log companions (including the new build's .part)
    // are removed. Scripts and another app's archive are kept.
    void oldArchivesAreCleanedUpButNotScripts()
    {
        for (const char* name : {"lumbrel-1.zip", "lumbrel-1.zip.part", "lumbrel-1.zip.log", "lumbrel-2.zip.part",
                                 "lumbrel-1.ps1", "lumbrel_apply.ps1", "vonumail-1.zip"})
            writeFile(folder() + "/" + name, "old");
        m_server->on("GET", "/r/lumbrel-2.zip", {200, archive, "application/octet-stream"});
        await(download(update(archive.size())));
        QCOMPARE(filesIn(folder()),
                 (QStringList{"lumbrel-1.ps1", "lumbrel-2.zip", "lumbrel_apply.ps1", "vonumail-1.zip"}));
    }

    void aServerThatDoesNotAnswerInTimeFails()
    {
        m_server->on("GET", "/r/lumbrel-2.zip", {200, archive, "application/octet-stream"});
        m_server->hold("GET", "/r/lumbrel-2.zip");
        VonuDownloadLimits limits;
        // Only the wait for a response is shortened; the held reply never arrives in time, so the
        // error is "no response".
        limits.response = 50ms;
        QString error;
        try {
            await(download(update(archive.size()), limits));
        } catch (const VonuDownloadError& e) {
            error = e.what();
        }
        m_server->release();
        QCOMPARE(error, "no response");
        QCOMPARE(filesIn(folder()), QStringList{});
    }

    void archiveNamesStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("name");
        // The name is the last path segment, without the query. Anything that could leave the
        // folder, name a folder or use a non-web scheme gives an empty name.
        QTest::newRow("plain") << "https://o.example/static/releases/lumbrel-2.zip" << "lumbrel-2.zip";
        QTest::newRow("a query is not the name") << "https://o.example/lumbrel-2.zip?x=1" << "lumbrel-2.zip";
        QTest::newRow("an escaped slash") << "https://o.example/a%2F..%2Flumbrel-2.zip" << "";
        QTest::newRow("an escaped backslash") << "https://o.example/..%5Clumbrel-2.zip" << "";
        QTest::newRow("dot dot") << "https://o.example/a/.." << "";
        QTest::newRow("a folder") << "https://o.example/a/" << "";
        QTest::newRow("not the web") << "file:///tmp/lumbrel-2.zip" << "";
    }
    void archiveNamesStayInTheirFolder()
    {
        QFETCH(QString, zip);
        QFETCH(QString, name);
        QCOMPARE(vonuArchiveName(zip), name);
    }

    // Each path goes in single quotes with inner quotes doubled (O'Neil becomes O''Neil), and
    // -LiteralPath keeps wildcards in them from being expanded.
    void theApplyScriptQuotesEveryPath()
    {
        const QString text = vonuApplyScript("C:\\Program Files\\O'Neil", "C:\\Program Files\\O'Neil\\lumbrel.exe",
                                             4242, true, "C:\\Temp\\vonu_updates\\unpacked_lumbrel",
                                             "C:\\Temp\\vonu_updates\\lumbrel-2.zip");
        // The script waits up to 120 s for the process with the given pid to end and treats a
        // robocopy exit code of 8 or more as a failure. Errors are appended to the archive's .log
        // file, and the program is restarted last.
        const QString expected =
            "$zip = 'C:\\Temp\\vonu_updates\\lumbrel-2.zip'; $work = 'C:\\Temp\\vonu_updates\\unpacked_lumbrel'; "
            "$dest = 'C:\\Program Files\\O''Neil'; $exe = 'C:\\Program Files\\O''Neil\\lumbrel.exe'\r\n"
            "Wait-Process -Id 4242 -Timeout 120 -ErrorAction SilentlyContinue\r\n"
            "Start-Sleep -Milliseconds 700\r\n"
            "try {\r\n"
            "  if (Test-Path -LiteralPath $work) { Remove-Item -LiteralPath $work -Recurse -Force }\r\n"
            "  Expand-Archive -LiteralPath $zip -DestinationPath $work -Force -ErrorAction Stop\r\n"
            "  $src = Get-ChildItem -LiteralPath $work -Directory | Select-Object -First 1\r\n"
            "  if (-not $src) { throw 'empty update' }\r\n"
            "  robocopy $src.FullName $dest /E /R:5 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null\r\n"
            "  if ($LASTEXITCODE -ge 8) { throw \"copy failed (robocopy $LASTEXITCODE)\" }\r\n"
            "  Remove-Item -LiteralPath $work -Recurse -Force; Remove-Item -LiteralPath $zip -Force\r\n"
            "} catch {\r\n"
            "  Add-Content -LiteralPath ($zip + '.log') -Value ((Get-Date -Format 'yyyy-MM-dd HH:mm:ss') + ' ' + $_)\r\n"
            "}\r\n"
            "Start-Process -FilePath $exe\r\n";
        QCOMPARE(text, expected);
        // Without restart the program is not started again.
        QCOMPARE(vonuApplyScript("C:\\P", "C:\\P\\l.exe", 1, false, "C:\\W", "C:\\Z.zip").endsWith("}\r\n"), true);
    }
};

// Exercises the update functions under a full application object.
QTEST_MAIN(VonuUpdateTest)
#include "vonu_update_test.moc"
