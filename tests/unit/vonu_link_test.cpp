/*
 * Covers the profile file that every app of the user shares. The checks cover where its path
 * resolves, how a share writes the chosen details in a fixed order with time and sender stamps,
 * how a load reads them back, and how broken or unwritable files behave. Sibling-app web
 * addresses, the installed-app list and the about text for each language are checked too. init
 * gives each test a fresh isolated home, store and registry, and cleanup clears APPDATA and resets
 * the language so settings don't leak from one test into the next.
 */
#include "fake_server.h"
#include "i18n/i18n.h"
#include "link/vonu_link.h"
#include "link/vonu_link_text.h"
#include "link/vonu_registry.h"
#include "store/key_value_store.h"
#include "test_helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QByteArray read(const QString& path)
{
    QFile file(path);
    // A missing file reads as a readable marker, so the startsWith checks fail with a clear
    // message instead of matching empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void write(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders so a file can be written into a fresh home.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY returns from this helper only, so a failed open ends the helper while the calling
    // test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class VonuLinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<IsolatedHome> m_home;
    // Shared with the registry, so language changes made through it are seen by the code under
    // test.
    std::shared_ptr<KeyValueStore> m_store;
    std::unique_ptr<VonuRegistry> m_registry;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<IsolatedHome>();
        // With APPDATA unset, the profile path falls back to .config under the home folder.
        qunsetenv("APPDATA");
        m_store = std::make_shared<KeyValueStore>(m_home->path() + "/store.json");
        m_registry = std::make_unique<VonuRegistry>("http://127.0.0.1:9", m_store, nullptr);
    }
    void cleanup()
    {
        qunsetenv("APPDATA");
        setLang(*m_store, "en");
    }

    void theFileIsSharedByEveryAppOfTheUser()
    {
        // The first comparison uses the .config fallback; once APPDATA is set, the path moves
        // under it.
        QCOMPARE(vonuProfilePath(), m_home->path() + "/.config/QUOVAN/profile.json");
        qputenv("APPDATA", (m_home->path() + "/Roaming").toUtf8());
        QCOMPARE(vonuProfilePath(), m_home->path() + "/Roaming/QUOVAN/profile.json");
    }

    void aShareIsReadBackInTheSuiteOrder()
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        // The input mixes a blank value, a name with padding and an unknown key, to show trimming
        // and filtering.
        const int others = shareVonuProfile(*m_registry, {{"facing", "East"},
                                                          {"mobile", "   "},
                                                          {"name", "  Asha Rao "},
                                                          {"bearing", QString::fromUtf8("45°")},
                                                          {"extra", "not a detail"}});
        // Pins the count that a share returns on success; a failed write gives 0.
        QCOMPARE(others, 20);
        const QByteArray text = read(vonuProfilePath());
        // The file must be UTF-8 with no byte order mark.
        QVERIFY(!text.startsWith("\xEF\xBB\xBF"));
        // Details come out as name, bearing, facing, which is neither the input order nor
        // alphabetical. Values are trimmed, the blank and unknown keys are gone, and _at and _by
        // close the object.
        QVERIFY2(text.startsWith(QString::fromUtf8("{\"name\":\"Asha Rao\",\"bearing\":\"45°\",\"facing\":\"East\",\"_at\":\"").toUtf8()),
                 text.constData());
        QVERIFY(text.endsWith("\",\"_by\":\"lumbrel\"}"));

        const auto profile = loadVonuProfile();
        // The expected keys are listed sorted, stamps included.
        QCOMPARE(profile.keys(), (QStringList{"_at", "_by", "bearing", "facing", "name"}));
        QCOMPARE(profile["name"], "Asha Rao");
        // _at holds epoch milliseconds, bounded by the clock reads taken before and after the
        // share.
        const qint64 at = profile["_at"].toLongLong();
        QVERIFY(at >= before && at <= QDateTime::currentMSecsSinceEpoch());

        // The last share replaces the whole file.
        shareVonuProfile(*m_registry, {{"dob", "01-02-1990"}});
        // The new share holds only dob, so the earlier name is gone.
        QCOMPARE(loadVonuProfile().value("name"), QString());
        QCOMPARE(loadVonuProfile().value("dob"), "01-02-1990");
    }

    void aBrokenFileReadsAsEmptyAndIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Four forms that are not a readable JSON object: truncated, empty, an array and invalid
        // UTF-8.
        QTest::newRow("cut short") << QByteArray("{\"name\":\"As");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a list") << QByteArray("[\"name\"]");
        QTest::newRow("bad UTF-8") << QByteArray("{\"name\":\"\xff\"}");
    }
    void aBrokenFileReadsAsEmptyAndIsReplaced()
    {
        QFETCH(QByteArray, content);
        write(vonuProfilePath(), content);
        // A broken file loads as empty rather than failing, and the next share still writes over
        // it.
        QVERIFY(loadVonuProfile().isEmpty());
        QCOMPARE(shareVonuProfile(*m_registry, {{"name", "Asha"}}), 20);
        QCOMPARE(loadVonuProfile().value("name"), "Asha");
    }

    void membersOfOtherKindsReadAsText()
    {
        write(vonuProfilePath(), "{\"name\":5,\"dob\":\"x\",\"ok\":true}");
        const auto profile = loadVonuProfile();
        // Non-string members are kept as their text form: 5 becomes "5" and true becomes "true".
        QCOMPARE(profile["name"], "5");
        QCOMPARE(profile["ok"], "true");
    }

    void aFileThatCannotBeWrittenGivesNothing()
    {
        // A plain file where the folder should be.
        write(m_home->path() + "/Roaming/QUOVAN", "x");
        qputenv("APPDATA", (m_home->path() + "/Roaming").toUtf8());
        QCOMPARE(shareVonuProfile(*m_registry, {{"name", "Asha"}}), 0);
    }

    void siblingAppsOpenAtTheirWebHome()
    {
        VonuApp notes;
        notes.id = "vonunotes";
        notes.web = "notes";
        // The action goes in do, then any extra parameters, and from always comes last.
        QCOMPARE(vonuAppAddress(notes, "https://o.example", "home").toEncoded(),
                 "https://o.example/static/notes/?do=home&from=lumbrel");
        // The space in the extra parameter is percent-encoded.
        QCOMPARE(vonuAppAddress(notes, "https://o.example", "open", {{"id", "a b"}}).toEncoded(),
                 "https://o.example/static/notes/?do=open&id=a%20b&from=lumbrel");
        // No device ABIs are reported in this environment.
        QVERIFY(vonuDeviceAbis().isEmpty());
        const auto installed = await(installedVonuApps(m_registry.get()));
        // Pins the installed count and checks that the list includes the same id that is sent as
        // from.
        QCOMPARE(installed.size(), 21);
        QVERIFY(installed.contains("lumbrel"));
    }

    void aboutIsInTheMembersLanguage()
    {
        VonuApp app = vonuBuiltInApps().first();
        app.aboutByLang = {{"ta", "TA"}, {"bn", ""}};
        // Under English, the about text is returned unchanged.
        QCOMPARE(vonuAbout(app), app.about);
        setLang(*m_store, "ta");
        QCOMPARE(vonuAbout(app), "TA");
        setLang(*m_store, "bn");
        // An empty entry for the language counts as missing, so the text falls back to rt of the
        // base text, which differs from it.
        QCOMPARE(vonuAbout(app), rt(app.about));
        QVERIFY(vonuAbout(app) != app.about);
        // Every built-in about text must be suite text in all cases.
        for (const auto& builtIn : vonuBuiltInApps())
            QVERIFY2(hasSuiteText(builtIn.about), qPrintable(builtIn.about));
    }
};

QTEST_GUILESS_MAIN(VonuLinkTest)
#include "vonu_link_test.moc"
