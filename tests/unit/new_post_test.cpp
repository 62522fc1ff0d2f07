/*
 * Tests the post composer, NewPostController, against a FakeServer and a FakeFileSelector. Each
 * test builds a fresh composer wired to a LumbrelService over that server. It then seeds the
 * composer with start() or with files the fake picker returns from runChoose(). Finally it checks
 * the file list, the results of reorder() and shift(), or the multipart parts runPublish() sends.
 * The helpers reduce results to short strings: order() keeps each file's first letter and
 * describe() flattens each part, so one QCOMPARE checks a whole list. The server, API, service and
 * temporary folder live as long as the test object.
 */
#include "fake_file_selector.h"
#include "fake_server.h"
#include "screens/new_post_screen.h"
#include "test_helpers.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Path the composer posts to, used both to register the fake reply and to count and read back the
// requests sent there.
const QString postNew = QStringLiteral("/api/v1/lumbrel/new");

// The fake server's reply to a successful post; no test asserts anything about its fields.
QJsonObject madePost()
{
    return {{"post", QJsonObject{{"id", 41}, {"owner", "demo"}, {"media", QJsonArray{"/media/posts/a.png"}}}}};
}

// An in-memory upload whose content is the bytes of its own name, with the optional middle field
// left as std::nullopt, so start() can be seeded without touching disk.
UploadFile picture(const QString& name)
{
    return UploadFile{name, std::nullopt, name.toUtf8()};
}

// The files' first letters, in post order.
QString order(PickedFiles* files)
{
    QString out;
    // Reads files() on each call, so it reflects the list at that moment: files a, b, c, d moved
    // by reorder(0, 4) give "bcda".
    for (const auto& file : files->files())
        out += file.name.left(1);
    return out;
}

// Each part as name, "@" and file name when it has one, "=" and content.
QStringList describe(const QList<FakeServer::Part>& parts)
{
    QStringList out;
    for (const auto& p : parts)
        out << p.name + (p.filename.isEmpty() ? QString() : "@" + p.filename) + "=" + QString::fromUtf8(p.content);
    return out;
}

} // namespace

// The post composer's rules: the ten-file cap, the order of the files, what
// each mode needs and what goes over the wire.
class NewPostTest : public QObject {
    Q_OBJECT

    FakeServer m_server;
    // Members are built in declaration order, so the server exists before m_api reads its origin,
    // and m_api exists before the service that points at it; moving these fields would read from
    // unconstructed objects.
    Api m_api{m_server.origin()};
    LumbrelService m_service{&m_api};
    FakeFileSelector m_selector;
    // Temporary folder for the files the fake picker hands back; file() writes into it and returns
    // the full path.
    QTemporaryDir m_files;

    // Writing an existing name again truncates and overwrites it, which publishes() relies on to
    // change clip.mp4 after it is picked; the QFile closes on return, so the bytes are on disk
    // when the path is used.
    QString file(const QString& name, const QByteArray& content)
    {
        QFile out(m_files.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(content);
        return out.fileName();
    }
    std::unique_ptr<NewPostController> composer()
    {
        // The composer gets raw pointers to the test's service and selector, so it must not
        // outlive this test object.
        auto made = std::make_unique<NewPostController>();
        made->setProperty("service", QVariant::fromValue(&m_service));
        made->setFileSelector(&m_selector);
        return made;
    }

private Q_SLOTS:
    // QtTest calls init() before each test function and each data row, so the picker's queued
    // answers, its recorded requests and the server's request log start empty every time.
    void init()
    {
        m_selector.answers.clear();
        m_selector.requests.clear();
        m_server.clearRequests();
    }

    // Starting files are lower-case letters and picked ones upper-case, so the expected string
    // shows which files survive the cap of ten. With 8 starting and 5 picked, only A and B fit.
    // With 12 starting, start() itself keeps the first ten. A picker answer with no paths leaves
    // the single file alone.
    void keepsAtMostTenFiles_data()
    {
        QTest::addColumn<int>("starting");
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("twelve to start with") << 12 << 0 << "abcdefghij";
        QTest::newRow("eight, then five picked") << 8 << 5 << "abcdefghAB";
        QTest::newRow("two, then three picked") << 2 << 3 << "abABC";
        QTest::newRow("ten, then more picked") << 10 << 2 << "abcdefghij";
        QTest::newRow("picker cancelled") << 1 << 0 << "a";
    }
    void keepsAtMostTenFiles()
    {
        QFETCH(int, starting);
        QFETCH(int, picked);
        QFETCH(QString, expected);
        QList<UploadFile> start;
        for (int i = 0; i < starting; ++i)
            start << picture(QString(QChar('a' + i)) + ".png");
        QStringList paths;
        for (int i = 0; i < picked; ++i)
            paths << file(QString(QChar('A' + i)) + ".png", "picked");
        // One queued answer, the path list plus an empty second element, used by the single
        // runChoose() call.
        m_selector.answers = {{paths, {}}};
        auto post = composer();
        post->start(start);
        await(post->runChoose());
        QCOMPARE(order(post->files()), expected);
        QCOMPARE(post->files()->count(), int(expected.size()));
        // The picker must be asked for several files at once, and its filters must include mp4 so
        // that videos can be chosen as well as pictures.
        QVERIFY(m_selector.requests.at(0).multiple);
        QVERIFY(m_selector.requests.at(0).nameFilters.join(' ').contains("*.mp4"));
    }

    // For "drop" rows, where is a gap from 0 to the count, and the file lands before it. Moving
    // index 0 to gap 4 gives bcda, and a gap equal to index or index plus one changes nothing. An
    // index or gap out of range is a no-op. For "keys" rows, shift() takes a step of -1 or +1, and
    // a step past either end does nothing.
    void reorders_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first dropped at the end") << "drop" << 0 << 4 << "bcda";
        QTest::newRow("last dropped at the front") << "drop" << 3 << 0 << "dabc";
        QTest::newRow("second dropped after the third") << "drop" << 1 << 3 << "acbd";
        QTest::newRow("dropped before itself") << "drop" << 2 << 2 << "abcd";
        QTest::newRow("dropped after itself") << "drop" << 2 << 3 << "abcd";
        QTest::newRow("dropped past the end") << "drop" << 0 << 5 << "abcd";
        QTest::newRow("no such file") << "drop" << 4 << 0 << "abcd";
        QTest::newRow("Ctrl+Left") << "keys" << 2 << -1 << "acbd";
        QTest::newRow("Ctrl+Right") << "keys" << 1 << 1 << "acbd";
        QTest::newRow("Ctrl+Left on the cover") << "keys" << 0 << -1 << "abcd";
        QTest::newRow("Ctrl+Right on the last") << "keys" << 3 << 1 << "abcd";
        // The first file, called the cover here, can still move right, which swaps it with b.
        QTest::newRow("Ctrl+Right on the cover") << "keys" << 0 << 1 << "bacd";
    }
    void reorders()
    {
        QFETCH(QString, how);
        QFETCH(int, index);
        QFETCH(int, where);
        QFETCH(QString, expected);
        auto post = composer();
        post->start({picture("a.png"), picture("b.png"), picture("c.png"), picture("d.png")});
        if (how == "drop")
            post->reorder(index, where);
        else
            post->shift(index, where);
        QCOMPARE(order(post->files()), expected);
        // Removing index 0 after the move shows that remove() works on the new order, not on the
        // one start() gave.
        post->remove(0);
        QCOMPARE(order(post->files()), expected.mid(1));
    }

    // Texts are caption, tags, location, people and link. The expected parts follow wire order:
    // caption, location, tags, visibility, people and link, then ai_made only when set, then the
    // media files. Caption and location are trimmed, the link goes out empty outside link mode,
    // and an unknown audience such as "everyone" is sent as public.
    void publishes_data()
    {
        QTest::addColumn<bool>("linkMode");
        QTest::addColumn<QStringList>("texts"); // caption, tags, location, people, link
        QTest::addColumn<QString>("visibility");
        QTest::addColumn<bool>("aiMade");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("parts");
        // The clip's content here is what file() writes just before publishing, not the "not yet"
        // that was on disk when it was picked.
        const QStringList files{"media_files@a.png=PNG", "media_files@clip.mp4=video from disk"};
        QTest::newRow("everything, in order")
            << false << QStringList{" Hills @asha ", "#sun #mist", " Ooty ", "@ravi", "https://ignored"} << "unlisted"
            << true << QString()
            << QStringList{"caption=Hills @asha", "location=Ooty", "tags=#sun #mist", "visibility=unlisted",
                           "people=@ravi", "link=", "ai_made=1"} + files;
        QTest::newRow("caption of spaces, not made with AI")
            << false << QStringList{"   ", "", "", "", ""} << "members" << false << QString()
            << QStringList{"caption=", "location=", "tags=", "visibility=members", "people=", "link="} + files;
        QTest::newRow("unknown audience stays public")
            << false << QStringList{"x", "", "", "", ""} << "everyone" << false << QString()
            << QStringList{"caption=x", "location=", "tags=", "visibility=public", "people=", "link="} + files;
        // In link mode the link loses its spaces and newline, and no media parts are sent even
        // though two files were picked.
        QTest::newRow("link mode sends the link, not the files")
            << true << QStringList{"Watch", "", "", "", "  https://youtu.be/aqz-KE-bpKQ \n"} << "public" << true
            << QString()
            << QStringList{"caption=Watch", "location=", "tags=", "visibility=public", "people=",
                           "link=https://youtu.be/aqz-KE-bpKQ", "ai_made=1"};
        // A link of only spaces fails before any request, so the empty parts list makes
        // publishes() expect no post at all.
        QTest::newRow("link mode with spaces only")
            << true << QStringList{"Watch", "", "", "", "   "} << "public" << false
            << "Paste a YouTube, Vimeo or video link." << QStringList();
    }
    void publishes()
    {
        QFETCH(bool, linkMode);
        QFETCH(QStringList, texts);
        QFETCH(QString, visibility);
        QFETCH(bool, aiMade);
        QFETCH(QString, error);
        QFETCH(QStringList, parts);
        // Registered before the first runPublish(), so every row has an answer waiting when a post
        // does go out.
        m_server.onJson("POST", postNew, 200, madePost());
        auto post = composer();
        // With no files chosen yet, publishing fails locally with this message before any mode is
        // set.
        await(post->runPublish("Hills", {}, {}, {}, {}));
        QCOMPARE(post->error(), QString("Add at least one photo or video."));

        // The video is read only when the upload goes: what is on disk then is sent.
        const QString video = file("clip.mp4", "not yet");
        m_selector.answers = {{{file("a.png", "PNG"), video}, {}}};
        await(post->runChoose());
        // A successful choice clears the earlier error.
        QCOMPARE(post->error(), QString());
        // Overwrites the clip after it is chosen; the expected parts carry this new content, which
        // shows the file is read at upload time.
        file("clip.mp4", "video from disk");
        post->setLinkMode(linkMode);
        post->setVisibility(visibility);
        post->setProperty("aiMade", aiMade);
        await(post->runPublish(texts[0], texts[1], texts[2], texts[3], texts[4]));

        QCOMPARE(post->error(), error);
        QVERIFY(!post->busy());
        // Exactly one post for rows that expect parts, and none for the failing row.
        QCOMPARE(m_server.count("POST", postNew), parts.isEmpty() ? 0 : 1);
        if (parts.isEmpty())
            return;
        QCOMPARE(describe(m_server.last("POST", postNew).parts), parts);
    }

};

QTEST_MAIN(NewPostTest)
#include "new_post_test.moc"
