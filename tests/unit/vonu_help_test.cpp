/*
 * Tests the help centre client and its page controller against a fake server. VonuHelp fetches
 * topics, keeps them in the store under storedKey, and posts questions and tickets.
 * VonuHelpPageController gets its VonuHelp through setHelp. It first shows the stored or built-in
 * topics, replaces them with the server's list when one arrives, filters them by search, and keeps
 * a newest-first list of questions and answers. runLoad and runSendQuestion are awaited, while
 * load and sendQuestion return at once; the tests with held replies rely on this.
 */
#include "fake_server.h"
#include "i18n/i18n.h"
#include "link/vonu_help.h"
#include "store/key_value_store.h"
#include "test_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// These texts are expected word for word as the answer: the first when a 200 reply holds no JSON
// object, the second when the server answers 429.
const QString noInternet = QStringLiteral("No internet — showing the help saved on this device.");
const QString tooMany = QStringLiteral("Too many requests — please try again later.");

QJsonObject topic(const QString& id, QJsonObject more = {})
{
    more.insert("id", id);
    return more;
}

QByteArray topicsBody(const QJsonArray& topics)
{
    return QJsonDocument(QJsonObject{{"topics", topics}}).toJson();
}

// Collects the id of each entry the page currently shows, in order.
QStringList shownIds(const VonuHelpPageController& page)
{
    QStringList ids;
    for (const QVariant& view : page.shown())
        ids.append(view.toMap().value("id").toString());
    return ids;
}

} // namespace

// The help centre's topics, search and questions, and how every failure of
// its plain requests reaches the page.
class VonuHelpTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Each test gets its own store file, numbered by this counter, because the temporary folder
    // lives for the whole test class.
    int m_runs = 0;
    std::shared_ptr<KeyValueStore> m_store;
    std::unique_ptr<FakeServer> m_server;

    std::unique_ptr<VonuHelp> help(VonuHelp::Limits limits = {}, const QString& origin = {})
    {
        // The origin defaults to the fake server. The three further arguments are passed as null,
        // and limits defaults to an empty Limits value.
        return std::make_unique<VonuHelp>(origin.isEmpty() ? m_server->origin() : origin, m_store, nullptr, nullptr,
                                          nullptr, limits);
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_shared<KeyValueStore>(m_dir.filePath(QStringLiteral("store-%1.json").arg(++m_runs)));
        m_server = std::make_unique<FakeServer>();
    }

    void decodesTopicsDocuments_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("count");
        QTest::newRow("an object with topics") << QByteArray(R"({"topics":[{"id":1},{"id":2}]})") << 2;
        // A bare array is accepted as well as an object with topics. Elements that are not objects
        // are dropped, and any other shape, or text that is not JSON, gives no topics.
        QTest::newRow("the list itself") << QByteArray(R"([{"id":1}])") << 1;
        QTest::newRow("elements that are not objects") << QByteArray(R"([{"id":1},2,"x",null,[]])") << 1;
        QTest::newRow("topics not a list") << QByteArray(R"({"topics":{"id":1}})") << 0;
        QTest::newRow("no topics") << QByteArray(R"({"items":[{"id":1}]})") << 0;
        QTest::newRow("not JSON") << QByteArray("[{") << 0;
    }
    void decodesTopicsDocuments()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, count);
        QCOMPARE(vonuHelpDecode(document).size(), count);
    }

    void savedTopics_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("firstId");
        // With nothing stored, an empty list or text that is not JSON, saved returns the six
        // built-in topics.
        QTest::newRow("nothing stored: the built-in topics") << QString() << "quovan-account";
        QTest::newRow("a stored list") << R"([{"id":"mine"}])" << "mine";
        QTest::newRow("an empty stored list") << "[]" << "quovan-account";
        QTest::newRow("a stored text that is not JSON") << "nonsense" << "quovan-account";
    }
    void savedTopics()
    {
        QFETCH(QString, stored);
        QFETCH(QString, firstId);
        if (!stored.isNull())
            m_store->setValue(VonuHelp::storedKey, stored);
        const QJsonArray topics = help()->saved();
        QCOMPARE(topics.first().toObject().value("id").toString(), firstId);
        if (firstId == "quovan-account")
            QCOMPARE(topics.size(), 6);
    }

    void refreshOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("found");
        // Only status 200 with at least one topic counts as found and replaces the stored list.
        // Every other reply leaves the list as it was.
        QTest::newRow("topics") << 200 << topicsBody({topic("a"), topic("b")}) << true;
        QTest::newRow("an empty list") << 200 << topicsBody({}) << false;
        QTest::newRow("another status") << 203 << topicsBody({topic("a")}) << false;
        QTest::newRow("a failure") << 500 << topicsBody({topic("a")}) << false;
        QTest::newRow("not JSON") << 200 << QByteArray("oops") << false;
    }
    void refreshOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, found);
        m_store->setValue(VonuHelp::storedKey, R"([{"id":"before"}])");
        m_server->on("GET", "/api/v1/help/app/lumbrel", {status, body});
        const auto topics = await(help()->refresh());
        QCOMPARE(topics.has_value(), found);
        // A new VonuHelp on the same store sees what the first one saved. Topic requests carry no
        // cookie and no query string.
        QCOMPARE(help()->saved().first().toObject().value("id").toString(), QString(found ? "a" : "before"));
        const FakeServer::Request request = m_server->last();
        QVERIFY(request.header("cookie").isEmpty());
        QVERIFY(request.rawQuery.isEmpty());
    }

    void timeLimits()
    {
        // A reply held past the limit counts as none at all.
        m_server->hold("GET", "/api/v1/help/app/lumbrel");
        m_server->hold("POST", "/api/v1/help/ask");
        // Both limits are set to 50 ms, so each request resolves as empty instead of waiting for
        // its held reply.
        auto h = help({50ms, 50ms});
        QVERIFY(!await(h->refresh()));
        QVERIFY(!await(h->post("ask", {{"question", "x"}})));
        m_server->release();
    }

    void postReply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reply");
        // An object reply comes back with the status added under _status, even for 429. A list, or
        // text that is not JSON, gives nothing.
        QTest::newRow("an object") << 200 << QByteArray(R"({"answer":"a"})") << R"({"_status":200,"answer":"a"})";
        QTest::newRow("a failure's object") << 429 << QByteArray(R"({"error":"slow"})")
                                            << R"({"_status":429,"error":"slow"})";
        QTest::newRow("a list") << 200 << QByteArray("[1]") << QString();
        QTest::newRow("not JSON") << 502 << QByteArray("Bad gateway") << QString();
    }
    void postReply()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reply);
        m_server->on("POST", "/api/v1/help/ticket", {status, body});
        const auto got = await(help()->post("ticket", {{"app", "lumbrel"}, {"message", "Hi"}}));
        QCOMPARE(got ? QString::fromUtf8(QJsonDocument(*got).toJson(QJsonDocument::Compact)) : QString(), reply);
        const FakeServer::Request request = m_server->last();
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QCOMPARE(request.json(), QJsonObject({{"app", "lumbrel"}, {"message", "Hi"}}));
        QVERIFY(request.header("cookie").isEmpty());
    }

    void loadShowsSavedThenServerTopics()
    {
        auto h = help();
        VonuHelpPageController page;
        page.setHelp(h.get());
        m_server->hold("GET", "/api/v1/help/app/lumbrel");
        m_server->on("GET", "/api/v1/help/app/lumbrel", {200, topicsBody({topic("fresh")})});
        // load returns at once and shows the six built-in topics while the topic request is still
        // held.
        page.load();
        QCOMPARE(page.topics().size(), 6);
        QVERIFY(!page.offline());
        m_server->release();
        // Once the reply is released, the server's single topic replaces the built-ins. QTRY lets
        // the event loop run until the reply is delivered.
        QTRY_COMPARE(shownIds(page), QStringList({"fresh"}));
        QVERIFY(!page.offline());

        // Then the server has nothing: the stored topics stay, with the offline line.
        m_server->on("GET", "/api/v1/help/app/lumbrel", {200, topicsBody({})});
        await(page.runLoad());
        QCOMPARE(shownIds(page), QStringList({"fresh"}));
        QVERIFY(page.offline());
    }

    void firstStartWithoutNetwork()
    {
        // Nothing listens on port 1 of the loopback address, so the connection fails. The
        // built-ins are shown as offline, and nothing is written to the store.
        auto h = help({}, QStringLiteral("http://127.0.0.1:1"));
        VonuHelpPageController page;
        page.setHelp(h.get());
        await(page.runLoad());
        QCOMPARE(page.topics().size(), 6);
        QVERIFY(page.offline());
        QVERIFY(!m_store->text(VonuHelp::storedKey));
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        // The search is split on whitespace and each word is matched as a substring without regard
        // to case. Every word must appear, in any order, in the title, summary, purpose, steps or
        // tags; flow, tips and who are not searched. Blank text shows all topics in stored order,
        // and up matches Upload in post and Pick it up in story.
        QTest::newRow("nothing") << "   " << QStringList{"post", "story", "chat"};
        QTest::newRow("two words, mixed case, extra spaces") << "  VIDEO \t  Up " << QStringList{"post", "story"};
        QTest::newRow("words in the other order") << "up video" << QStringList{"post", "story"};
        QTest::newRow("from a step") << "pen" << QStringList{"chat"};
        QTest::newRow("from a tag") << "dm" << QStringList{"chat"};
        QTest::newRow("only in the flow") << "cover" << QStringList{};
        QTest::newRow("only in the tips") << "golden" << QStringList{};
        QTest::newRow("only in who") << "owners" << QStringList{};
        QTest::newRow("one word missing") << "video chat" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        m_store->setValue(VonuHelp::storedKey, QString::fromUtf8(QJsonDocument(QJsonArray{
            topic("post", {{"title", "Sharing a Post"}, {"summary", "Upload photos"}, {"purpose", "A video too."},
                           {"flow", QJsonArray{"The cover is first."}}, {"who", "owners"}}),
            topic("story", {{"title", "Stories"}, {"tags", QJsonArray{"video", "24 hours"}},
                            {"steps", QJsonArray{"Pick it up."}}, {"tips", QJsonArray{"Golden hour."}}}),
            topic("chat", {{"title", "Messages"}, {"steps", QJsonArray{"Press the pen."}}, {"tags", QJsonArray{"dm"}}}),
        }).toJson()));
        // The server fails, so the page keeps the stored topics written above.
        m_server->on("GET", "/api/v1/help/app/lumbrel", {500, "{}"});
        auto h = help();
        VonuHelpPageController page;
        page.setHelp(h.get());
        await(page.runLoad());
        page.setSearch(search);
        QCOMPARE(shownIds(page), shown);
    }

    void sourceOpensItsTopicFirst()
    {
        m_store->setValue(VonuHelp::storedKey, R"([{"id":"a","title":"A"},{"id":2,"title":"B"},{"id":"c"}])");
        m_server->on("GET", "/api/v1/help/app/lumbrel", {500, "{}"});
        auto h = help();
        VonuHelpPageController page;
        page.setHelp(h.get());
        await(page.runLoad());
        page.setSearch("A");
        // openSource takes the id as text, so it matches the numeric id 2. It clears the search,
        // moves that topic first and expands it.
        page.openSource("2");
        QCOMPARE(page.search(), QString());
        QCOMPARE(shownIds(page), QStringList({"2", "a", "c"}));
        const QVariantMap opened = page.shown().first().toMap();
        // Each shown entry's key is help-, then the id, then its expanded state. toggle takes such
        // a key and flips that entry.
        QCOMPARE(opened.value("key").toString(), QString("help-2-true"));
        QVERIFY(opened.value("expanded").toBool());
        QCOMPARE(page.shown().at(1).toMap().value("key").toString(), QString("help-a-false"));
        QVERIFY(!page.shown().at(1).toMap().value("expanded").toBool());
        // An icon is supplied even though no stored topic names one.
        QCOMPARE(page.shown().at(2).toMap().value("icon").toString(), QString("📘"));

        page.toggle("help-2-true");
        page.toggle("help-a-false");
        // Toggling with the keys read before the change closes topic 2 and opens topic a.
        QVERIFY(!page.shown().first().toMap().value("expanded").toBool());
        QVERIFY(page.shown().at(1).toMap().value("expanded").toBool());
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("sources");
        QTest::newRow("an answer with sources")
            << 200 << QByteArray(R"({"answer":"**Posts**: press **New post**.","sources":[{"id":"p","title":"Posting"},"x",{"id":7,"title":"Seven"}]})")
            << "Posts: press New post." << QStringList{"p:Posting", "7:Seven"};
        // 429 gives the too-many text whatever the body says. A 500 with an object still counts as
        // an answer, here an empty one, and a 200 without an object gives the offline text.
        QTest::newRow("rate limited") << 429 << QByteArray(R"({"answer":"ignored"})") << tooMany << QStringList{};
        QTest::newRow("another failure is an answer")
            << 500 << QByteArray(R"({"error":"broken"})") << QString() << QStringList{};
        QTest::newRow("no JSON object") << 200 << QByteArray("busy") << noInternet << QStringList{};
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, answer);
        QFETCH(QStringList, sources);
        m_server->on("POST", "/api/v1/help/ask", {status, body});
        auto h = help();
        VonuHelpPageController page;
        page.setHelp(h.get());
        page.setQuestion("  How do I post?  ");
        await(page.runSendQuestion());
        QCOMPARE(page.questions().size(), 1);
        const QVariantMap chat = page.questions().first().toMap();
        // The question is trimmed before it is stored and sent, and every outcome marks the entry
        // answered.
        QCOMPARE(chat.value("question").toString(), QString("How do I post?"));
        QVERIFY(chat.value("answered").toBool());
        QCOMPARE(chat.value("answer").toString(), answer);
        QStringList got;
        for (const QVariant& source : chat.value("sources").toList())
            got.append(source.toMap().value("id").toString() + ":" + source.toMap().value("title").toString());
        QCOMPARE(got, sources);
        QCOMPARE(m_server->last().json(),
                 QJsonObject({{"app", "lumbrel"}, {"question", "How do I post?"}, {"lang", appLang()->code()}}));
    }

    void oneQuestionAtATime()
    {
        auto h = help();
        VonuHelpPageController page;
        page.setHelp(h.get());
        page.setQuestion("   ");
        page.sendQuestion();
        // A blank question adds nothing and sends nothing.
        QVERIFY(page.questions().isEmpty());

        m_server->hold("POST", "/api/v1/help/ask");
        m_server->on("POST", "/api/v1/help/ask", {200, R"({"answer":"First"})"});
        page.setQuestion("first");
        page.sendQuestion();
        QVERIFY(page.asking());
        // Sending clears the question box and adds an unanswered entry at once.
        QCOMPARE(page.question(), QString());
        QVERIFY(!page.questions().first().toMap().value("answered").toBool());
        page.setQuestion("second");
        page.sendQuestion();
        QCOMPARE(page.questions().size(), 1);
        // While a question is pending, another send is ignored and its text stays in the box.
        QCOMPARE(page.question(), QString("second"));
        QTRY_COMPARE(m_server->count("POST", "/api/v1/help/ask"), 1);
        m_server->release();
        QTRY_VERIFY(!page.asking());
        QCOMPARE(page.questions().first().toMap().value("answer").toString(), QString("First"));

        // Newest first.
        page.sendQuestion();
        // The second question, still in the box, is sent now and placed above the first.
        QTRY_VERIFY(!page.asking());
        QCOMPARE(page.questions().first().toMap().value("question").toString(), QString("second"));
    }

    void lateAnswerChangesNothing()
    {
        auto h = help();
        auto page = std::make_unique<VonuHelpPageController>();
        page->setHelp(h.get());
        m_server->hold("POST", "/api/v1/help/ask");
        page->setQuestion("anyone?");
        page->sendQuestion();
        QTRY_COMPARE(m_server->count("POST", "/api/v1/help/ask"), 1);
        // The page is destroyed while its question is still unanswered, and the reply released
        // afterwards must not reach it.
        page.reset();
        m_server->release();
        // The help object outlives the page and is still usable.
        m_server->on("POST", "/api/v1/help/ask", {200, R"({"answer":"ok"})"});
        QVERIFY(await(h->post("ask", {})));
    }
};

QTEST_GUILESS_MAIN(VonuHelpTest)
#include "vonu_help_test.moc"
